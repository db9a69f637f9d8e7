// The merge command: the shell's VytMerge reaches the merge window through
// this registration, made when the library loads.
#include "extension/import/ui/merge_window.h"
#include "extension/shell.h"

namespace {

int32_t mergeCommand(intptr_t owner)
{
    vyt::mergeCommand(owner);
    return 1;
}

const bool g_registered = [] {
    vyt::parts().merge = &mergeCommand;
    return true;
}();

} // namespace
