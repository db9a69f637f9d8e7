/*
 * A standard-temperature list dialog: it reuses TStdListDialog's grid with StdTempCount rows and
 * routes each edited cell and the OK click to TStdTempDialogLogic.
 */
#include "terminal/ui/tables/std_temp_dialog.h"

using namespace kvdata;

namespace kvui {

FormVar<TStdTempDialog> StdTempDialog;

TStdTempDialog::TStdTempDialog(QWidget* owner)
    : TStdListDialog(owner, "TStdTempDialog", TStdTempDialogLogic::Caption, "Temp", StdTempCount)
{
}

void TStdTempDialog::BuildContents()
{
    TStdListDialog::BuildContents();
    StringGridTemp = Grid;
    StringGridTemp->setObjectName("StringGridTemp");
    // The text the logic returns replaces what was typed in the cell.
    StringGridTemp->onEdited = [this](int row, const std::string& text) { return logic.CellEdited(row, text); };
}

bool TStdTempDialog::Execute()
{
    logic.FormShow();
    return ExecuteWith({logic.Cells.begin(), logic.Cells.end()}, [this] { logic.Ok(); });
}

TStdTempDialog::~TStdTempDialog()
{
    if (StdTempDialog == this)
        StdTempDialog = nullptr;
}

} // namespace kvui
