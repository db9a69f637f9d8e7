/*
 * Edits the barometric pressure for each series, plus salinity when the data has neither salinity
 * nor conductivity, in a TSeriesGrid. FormShow chooses the columns from HasSalOrCond and fills the
 * grid. OK commits the cell still being edited and hands the grid's shown cells to ApplyBarPress,
 * together with MeasFileBase. A refused cell is pointed out in the grid; any other failure is
 * reported as a write error.
 */
#include "terminal/ui/edits/bar_press_dlg.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/prompt.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/ui/dialog_buttons.h"
#include "terminal/ui/edits/series_grid.h"
#include "terminal/ui/reader_names.h"

using namespace kvdata;

namespace kvui {

FormVar<TBarPressDlg> BarPressDlg;

TBarPressDlg::TBarPressDlg(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TBarPressDlg");
    setWindowTitle("Update barometric pressure");
}

void TBarPressDlg::BuildContents()
{
    auto* lay = new QVBoxLayout(this);
    lblBar = new QLabel("Barometric pressure for mg Ox calculation", this);
    lblSal = new QLabel("Salinity for instruments that do not measure this value", this);
    lay->addWidget(lblBar);
    lay->addWidget(lblSal);
    StringGridPress = new TSeriesGrid(this);
    StringGridPress->setObjectName("StringGridPress");
    LabelFor(lblBar, StringGridPress);
    // The grid's row is passed on as row + 1, so its first row reaches NormaliseBarPressCell as 1.
    // Only the cell in column col is judged.
    StringGridPress->normalise = [](int row, int col, const std::vector<std::string>& cells) {
        return NormaliseBarPressCell(row + 1, col, cells[col]);
    };
    lay->addWidget(StringGridPress, 1);
    auto buttons = AddOkCancel(*this, *lay);
    connect(buttons.ok, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    resize(520, 360);
}

void TBarPressDlg::FormShow()
{
    // withSal_ is kept here for OKBtnClick, so FormShow must run before OK can be pressed.
    withSal_ = !HasSalOrCond;
    lblSal->setVisible(withSal_);
    StringGridPress->Fill(BarPressHeaders(withSal_), BarPressRows(withSal_), 4);
    StringGridPress->setFocus();
}

void TBarPressDlg::OKBtnClick()
{
    // The cell still being edited is committed first, so its value counts.
    StringGridPress->CommitEdit();
    TGridCellError err;
    std::string why;
    if (ApplyBarPress(StringGridPress->Shown(), StringGridPress->Rows(), withSal_, MeasFileBase, &err, &why)) {
        accept();
        return;
    }
    // A refusal that carries a message points at its cell in the grid; any other failure is
    // reported as a failed write of the .RF2 file. In both cases the dialog stays open.
    if (!err.message.empty())
        StringGridPress->ShowRefusal(err);
    else
        platform::showError("Could not write " + MeasFileBase + ".RF2\r" + why);
}

} // namespace kvui
