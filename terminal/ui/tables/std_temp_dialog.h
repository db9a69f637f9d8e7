#pragma once
// "Set standard temperatures": the 20 standard temperatures in a grid with
// two decimals; OK sorts and stores them. A thin window over
// TStdTempDialogLogic.
#include "terminal/ui/core/tables/std_table_dialogs.h"
#include "terminal/ui/tables/std_list_grid.h"

namespace kvui {

class TStdTempDialog : public TStdListDialog {
public:
    explicit TStdTempDialog(QWidget* owner);
    ~TStdTempDialog() override;
    // Shows the stored temperatures modally; true when OK stored the new ones.
    bool Execute();

    TStdTempDialogLogic logic;
    TStdListGrid* StringGridTemp = nullptr;  // the grid

protected:
    void BuildContents() override;
};

extern FormVar<TStdTempDialog> StdTempDialog;

} // namespace kvui
