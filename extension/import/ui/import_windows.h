#pragma once
// The windows of the convert command's import: the wizard, the conversion's
// progress and the data window, each modal over the caller's window.
#include "extension/import/import_entry.h"

namespace vyt {

// Tables at least this long are converted on a worker thread with the
// progress window; shorter ones take no noticeable time.
inline constexpr std::size_t kProgressRows = 20000;

class QtImportWindows : public ImportWindows {
public:
    void runWizard(Wizard& wizard, intptr_t owner) override;
    void convert(Data& table, const Choices& choices, const Formula& formula, intptr_t owner) override;
    void showData(View view, intptr_t owner) override;
};

// The convert command: the whole import of `path` over `owner`, with the
// terminal program's seawater routines.
void convertCommand(intptr_t owner, const char* path);

} // namespace vyt
