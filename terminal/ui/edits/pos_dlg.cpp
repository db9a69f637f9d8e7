/*
 * Lets the user edit each series' positions in a grid and writes them on OK. FormShow fills the
 * grid from PositionHeaders and PositionRows with the first four columns read-only. Every edited
 * cell passes through NormalisePositionCell. OK hands ApplyPositions both the rows as filled and
 * the rows as edited.
 */
#include "terminal/ui/edits/pos_dlg.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "platform/prompt.h"
#include "terminal/data/meas_store.h"
#include "terminal/ui/dialog_buttons.h"
#include "terminal/ui/edits/series_grid.h"
#include "terminal/ui/reader_names.h"

using namespace kvdata;

namespace kvui {

FormVar<TPosDlg> PosDlg;

TPosDlg::TPosDlg(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TPosDlg");
    setWindowTitle("Update measurement position");
}

void TPosDlg::BuildContents()
{
    auto* lay = new QVBoxLayout(this);
    StringGridPos = new TSeriesGrid(this);
    StringGridPos->setObjectName("StringGridPos");
    // No label stands beside the grid: it is named by the window's title.
    StringGridPos->setAccessibleName(windowTitle());
    StringGridPos->normalise = [](int row, int col, const std::vector<std::string>& cells) {
        // Grid rows count from 0, while NormalisePositionCell is given them counted from 1.
        return NormalisePositionCell(row + 1, col, cells);
    };
    lay->addWidget(StringGridPos, 1);
    auto buttons = AddOkCancel(*this, *lay);
    connect(buttons.ok, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    resize(640, 360);
}

void TPosDlg::FormShow()
{
    StringGridPos->Fill(PositionHeaders(), PositionRows(), 4);
    StringGridPos->setFocus();
}

void TPosDlg::OKBtnClick()
{
    // An open cell editor is committed first, or its text would be missing from Rows.
    StringGridPos->CommitEdit();
    TGridCellError err;
    std::string why;
    if (ApplyPositions(StringGridPos->Shown(), StringGridPos->Rows(), MeasFileBase, &err, &why)) {
        accept();
        return;
    }
    // A message means a bad cell, which is selected and named; with none, the write itself failed,
    // reported against the .RF2 file.
    if (!err.message.empty())
        StringGridPos->ShowRefusal(err);
    else
        platform::showError("Could not write " + MeasFileBase + ".RF2\r" + why);
}

} // namespace kvui
