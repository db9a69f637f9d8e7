/*
 * Edits the global ManualScaling flag and AxisRanges through one row of Min and Max fields per
 * quantity. The fields are filled from AxisRanges and are editable only in manual mode. Each
 * showing remembers the flag, relabels the rows for the current unit and parameter names, and
 * replays the current mode's click. Auto recomputes the ranges from the selection, or loads
 * defaults when there is none. OK in manual mode passes the fields' texts to ApplyManualScale.
 */
#include "terminal/ui/options/scale_dlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/prompt.h"
#include "terminal/data/globals.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/ui/dialog_buttons.h"
#include "terminal/ui/reader_names.h"

using namespace kvdata;

namespace kvui {

FormVar<TScaleDialog> ScaleDialog;

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
} // namespace

TScaleDialog::TScaleDialog(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("ScaleDialog");
    setWindowTitle("Scaling parameters");
}

void TScaleDialog::BuildContents()
{
    auto* lay = new QVBoxLayout(this);
    auto* group = new QGroupBox("Scaling", this);
    auto* gl = new QHBoxLayout(group);
    RadioAuto = new QRadioButton("Auto", group);
    RadioAuto->setObjectName("RadioAuto");
    RadioManual = new QRadioButton("Manual", group);
    RadioManual->setObjectName("RadioManual");
    gl->addWidget(RadioAuto);
    gl->addWidget(RadioManual);
    lay->addWidget(group);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Min", this), 0, 1);
    grid->addWidget(new QLabel("Max", this), 0, 2);
    for (int r = 0; r < ScaleRowCount; ++r) {
        lblRow[r] = new QLabel(this);
        edMin[r] = new QLineEdit(this);
        edMax[r] = new QLineEdit(this);
        edMin[r]->setObjectName(QString("edMin%1").arg(r));
        edMax[r]->setObjectName(QString("edMax%1").arg(r));
        for (QLineEdit* e : {edMin[r], edMax[r]})
            e->setFixedWidth(80);
        grid->addWidget(lblRow[r], r + 1, 0);
        grid->addWidget(edMin[r], r + 1, 1);
        grid->addWidget(edMax[r], r + 1, 2);
    }
    lay->addLayout(grid);
    connect(RadioManual, &QRadioButton::clicked, this, [this] { RadioManualClick(); });
    connect(RadioAuto, &QRadioButton::clicked, this, [this] { RadioAutoClick(); });
    const OkCancelButtons b = AddOkCancel(*this, *lay);
    connect(b.ok, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    // The radio handlers change ManualScaling at once, so any rejection restores the flag
    // remembered by FormShow. Ranges already changed by Auto are not restored.
    connect(this, &QDialog::rejected, this, [this] { CancelBtnClick(); });
    // The rows are labelled at build time too, so every field has its name before the first
    // showing.
    nameRows();
}

void TScaleDialog::showEvent(QShowEvent* e)
{
    FormShow();
    QDialog::showEvent(e);
}

void TScaleDialog::FormShow()
{
    // This is taken before the mode click below, which rewrites ManualScaling.
    remembered_ = ManualScaling;
    nameRows();
    if (ManualScaling)
        RadioManualClick();
    else
        RadioAutoClick();
}

void TScaleDialog::nameRows()
{
    const std::string unit = OxParam.UnitText;
    // An unnamed vertical parameter is labelled "Depth".
    const std::string vert = VertParam.Name.empty() ? "Depth" : VertParam.Name;
    // The names follow row order. Row 0 is the vertical axis, and each oxygen concentration row
    // carries the current oxygen unit text.
    const std::string names[ScaleRowCount] = {
        vert, "Salinity", "Conductivity", "Temperature", "Oxygen %", "Oxygen " + unit,
        HasOpt1 || HasOP ? Opt1Param.Name : "Option 1", "Opt1 Ox " + unit,
        HasOpt2 ? Opt2Param.Name : "Option 2", "Opt2 Ox " + unit, "Sigma-T", "Sound velocity"};
    for (int r = 0; r < ScaleRowCount; ++r) {
        lblRow[r]->setText(qs(names[r]));
        // Each field is named by its row's label and its column's, "Salinity Min".
        LabelFor(lblRow[r], edMin[r]);
        NamePart(edMin[r], lblRow[r]->text(), "Min");
        NamePart(edMax[r], lblRow[r]->text(), "Max");
    }
}

void TScaleDialog::RadioManualClick()
{
    ManualScaling = true;
    RadioManual->setChecked(true);
    showValues();
}

void TScaleDialog::RadioAutoClick()
{
    ManualScaling = false;
    RadioAuto->setChecked(true);
    // This becomes true only when no records are loaded or the selection is invalid, and defaults
    // replace AxisRanges. It stays set if the user then switches to Manual.
    defaultsShown_ = false;
    if (RecordsLoaded && SelectionValid) {
        ComputeSelectionStats();
    } else {
        AxisRanges = DefaultScale();
        defaultsShown_ = true;
    }
    showValues();
}

void TScaleDialog::showValues()
{
    for (int r = 0; r < ScaleRowCount; ++r) {
        // Once defaults are shown every row is shown. Otherwise a row is shown only if its
        // quantity is present in the open set.
        const bool shown = ScaleRowPresent(r) || defaultsShown_;
        double mn = 0, mx = 0;
        ScaleRange(AxisRanges, r, mn, mx);
        if (shown) {
            edMin[r]->setText(qs(ScaleMinText(r, mn)));
            edMax[r]->setText(qs(ScaleMaxText(r, mx)));
        } else if (r >= srOxSat) {
            edMin[r]->clear();
            edMax[r]->clear();
        }
        lblRow[r]->setEnabled(shown);
        edMin[r]->setEnabled(shown && ManualScaling);
        edMax[r]->setEnabled(shown && ManualScaling);
    }
}

void TScaleDialog::OKBtnClick()
{
    if (ManualScaling) {
        TScaleTexts texts;
        for (int r = 0; r < ScaleRowCount; ++r)
            texts[r] = {edMin[r]->text().toStdString(), edMax[r]->text().toStdString()};
        // The warning is skipped when the fields started from the defaults that Auto loaded.
        if (ApplyManualScale(texts) && !defaultsShown_)
            platform::warn(kScaleWarning, "Warning");
    }
    accept();
}

void TScaleDialog::CancelBtnClick() { ManualScaling = remembered_; }

} // namespace kvui
