#pragma once
// "Set standard depths": the 33 standard depths in a grid; OK sorts and
// stores them. A thin window over TDypDialogLogic.
#include "terminal/ui/core/tables/std_table_dialogs.h"
#include "terminal/ui/tables/std_list_grid.h"

namespace kvui {

class TDypDialog : public TStdListDialog {
public:
    explicit TDypDialog(QWidget* owner);
    ~TDypDialog() override;
    // Shows the stored depths modally; true when OK stored the new ones.
    bool Execute();

    TDypDialogLogic logic;
    TStdListGrid* StringGridDyp = nullptr;  // the grid

protected:
    void BuildContents() override;
};

extern FormVar<TDypDialog> DypDialog;

} // namespace kvui
