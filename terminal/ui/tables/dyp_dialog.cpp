/*
 * A standard-depth list dialog: it reuses TStdListDialog's grid with StdDepthCount rows and routes
 * each edited cell and the OK click to TDypDialogLogic.
 */
#include "terminal/ui/tables/dyp_dialog.h"

using namespace kvdata;

namespace kvui {

FormVar<TDypDialog> DypDialog;

TDypDialog::TDypDialog(QWidget* owner)
    : TStdListDialog(owner, "TDypDialog", TDypDialogLogic::Caption, "Depth", StdDepthCount)
{
}

void TDypDialog::BuildContents()
{
    TStdListDialog::BuildContents();
    StringGridDyp = Grid;
    StringGridDyp->setObjectName("StringGridDyp");
    // The text the logic returns replaces what was typed in the cell.
    StringGridDyp->onEdited = [this](int row, const std::string& text) { return logic.CellEdited(row, text); };
}

bool TDypDialog::Execute()
{
    logic.FormShow();
    return ExecuteWith({logic.Cells.begin(), logic.Cells.end()}, [this] { logic.Ok(); });
}

TDypDialog::~TDypDialog()
{
    if (DypDialog == this)
        DypDialog = nullptr;
}

} // namespace kvui
