// The convert command and the imported-fields window: the shell reaches the
// library's import windows through these registrations, made when the
// library loads.
#include "extension/import/native.h"
#include "extension/import/ui/data_window.h"
#include "extension/import/ui/import_windows.h"
#include "extension/shell.h"

namespace {

int32_t convertCommand(intptr_t owner, const char* fileName)
{
    vyt::convertCommand(owner, fileName);
    return 1;
}

const bool g_registered = [] {
    vyt::parts().import = &convertCommand;
    vytnative::hooks().openDataWindow = &vyt::showImportedFields;
    vytnative::hooks().closeDataWindows = &vyt::closeImportedFields;
    return true;
}();

} // namespace
