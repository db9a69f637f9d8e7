/*
 * Collects constant offsets for eight kinds of value and applies them to all records or the
 * current selection, writing the result to a file the user names. UpdateOffsetControls enables
 * only the edits and labels that OffsetControls reports and sets the auto-adjust caption. It runs
 * after building, on each show and on each click of the auto box. FormShow resets every offset to
 * "0" but leaves the apply-to choice and the auto box to FormCreate. OK parses, asks for a file,
 * applies, and closes only on Done.
 */
#include "terminal/ui/edits/offset_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/prompt.h"
#include "terminal/data/edits/value_offsets.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/ui/dialog_buttons.h"
#include "terminal/ui/reader_names.h"

using namespace kvdata;

namespace kvui {

FormVar<TdlgOffset> dlgOffset;

TdlgOffset::TdlgOffset(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TdlgOffset");
    setWindowTitle("Adjust measurement values");
}

void TdlgOffset::BuildContents()
{
    auto* lay = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    QLineEdit** edits[] = {&EditSal, &EditCond, &EditTemp, &EditOx, &EditSspeed, &EditPress, &EditOpt1, &EditOpt2};
    QLabel** labels[] = {&Label3, &Label2, &Label4, &Label5, &Label8, &lblPress, &LabelOpt1, &LabelOpt2};
    const char* editNames[] = {"EditSal", "EditCond", "EditTemp", "EditOx", "EditSspeed", "EditPress", "EditOpt1",
                               "EditOpt2"};
    const char* texts[] = {"Salinity", "Conductivity", "Temperature", "Oxygen sat.%", "SoundVel", "Pressure",
                           "Option 1", "Option 2"};
    for (int i = 0; i < 8; ++i) {
        *labels[i] = new QLabel(texts[i], this);
        *edits[i] = new QLineEdit(this);
        (*edits[i])->setObjectName(editNames[i]);
        LabelFor(*labels[i], *edits[i]);
        // Item i goes to row i % 4, with its label and edit in columns (i / 4) * 2 and the next
        // one. Salinity to Oxygen fill the left pair and SoundVel to Option 2 the right; for
        // example EditPress, i = 5, is at row 1, column 3.
        grid->addWidget(*labels[i], i % 4, (i / 4) * 2);
        grid->addWidget(*edits[i], i % 4, (i / 4) * 2 + 1);
    }
    lay->addLayout(grid);
    auto* group = new QGroupBox("Apply to ", this);
    auto* gl = new QVBoxLayout(group);
    rgApplyAll = new QRadioButton("All measurements", group);
    rgApplySelected = new QRadioButton("Selected measurements", group);
    gl->addWidget(rgApplyAll);
    gl->addWidget(rgApplySelected);
    lay->addWidget(group);
    auto* autoRow = new QHBoxLayout;
    cbAuto = new QCheckBox(this);
    cbAuto->setObjectName("cbAuto");
    lblAuto = new QLabel(this);
    lblAuto->setWordWrap(true);
    autoRow->addWidget(cbAuto);
    autoRow->addWidget(lblAuto, 1);
    // The check box has no text of its own: the label beside it names it.
    LabelFor(lblAuto, cbAuto);
    lay->addLayout(autoRow);
    auto buttons = AddOkCancel(*this, *lay);
    connect(buttons.ok, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(cbAuto, &QCheckBox::clicked, this, [this] { cbAutoClick(); });
    // Both need every widget built, so they run last; the command also calls FormCreate before
    // each later show.
    FormCreate();
    UpdateOffsetControls();
}

void TdlgOffset::FormCreate()
{
    rgApplySelected->setChecked(true);
    cbAuto->setChecked(false);
}

void TdlgOffset::FormShow()
{
    for (QLineEdit* e : {EditSal, EditCond, EditTemp, EditOx, EditSspeed, EditPress, EditOpt1, EditOpt2})
        e->setText("0");
    UpdateOffsetControls();
}

void TdlgOffset::UpdateOffsetControls()
{
    const TOffsetControls c = OffsetControls(cbAuto->isChecked());
    lblAuto->setText(QString::fromStdString(c.AutoLabel));
    cbAuto->setEnabled(c.AutoEnabled);
    lblAuto->setEnabled(c.AutoEnabled);
    // A disabled auto box is unchecked too, so auto adjust cannot stay on while it is unavailable.
    if (!c.AutoEnabled)
        cbAuto->setChecked(false);
    // Each edit and its label are switched together by the matching OffsetControls flag, and the
    // two arrays run in the same order.
    const std::pair<QWidget*, QWidget*> pairs[] = {{EditSal, Label3},     {EditCond, Label2},  {EditTemp, Label4},
                                                   {EditOx, Label5},      {EditSspeed, Label8}, {EditPress, lblPress},
                                                   {EditOpt1, LabelOpt1}, {EditOpt2, LabelOpt2}};
    const bool on[] = {c.Sal, c.Cond, c.Temp, c.Ox, c.SoundVel, c.Press, c.Opt1, c.Opt2};
    for (int i = 0; i < 8; ++i) {
        pairs[i].first->setEnabled(on[i]);
        pairs[i].second->setEnabled(on[i]);
    }
    LabelOpt1->setText(QString::fromStdString(c.Opt1Label));
    LabelOpt2->setText(QString::fromStdString(c.Opt2Label));
}

void TdlgOffset::cbAutoClick()
{
    UpdateOffsetControls();
    // Turning auto on resets to 0 the salinity, conductivity and sound-velocity offsets whose Has
    // flag is set; the other offsets keep what was typed.
    if (cbAuto->isChecked()) {
        if (HasSal)
            EditSal->setText("0");
        if (HasCond)
            EditCond->setText("0");
        if (HasSoundVel)
            EditSspeed->setText("0");
    }
}

void TdlgOffset::OKBtnClick()
{
    const std::string texts[8] = {EditSal->text().toStdString(),    EditCond->text().toStdString(),
                                  EditTemp->text().toStdString(),   EditOx->text().toStdString(),
                                  EditSspeed->text().toStdString(), EditPress->text().toStdString(),
                                  EditOpt1->text().toStdString(),   EditOpt2->text().toStdString()};
    TValueOffsets d;
    // The texts reach ParseOffsets in the order Sal, Cond, Temp, Ox, SoundVel, Press, Opt1, Opt2.
    if (!ParseOffsets(texts, d))
        return;  // stays open
    platform::FileChoice fc;
    fc.kind = platform::FileChoice::Kind::Save;
    fc.title = "Save adjusted file as";
    fc.filter = "Measurement Files (*.KV5)|*.KV5";
    fc.defaultExt = "KV5";
    fc.initialDir = SaveDialog.InitialDir;
    const auto chosen = platform::prompt().chooseFile(fc);
    if (!chosen)
        return;
    const std::string base = StripFileExt(*chosen);
    // When MayReplaceFileCaseless refuses, the dialog stays open and nothing is written.
    if (!MayReplaceFileCaseless(base + ".KV5"))
        return;
    // The folder before the last '/' becomes the next save dialog's start, and only for a name
    // that was accepted; a name without '/' leaves it unchanged.
    const auto slash = chosen->find_last_of('/');
    if (slash != std::string::npos)
        SaveDialog.InitialDir = chosen->substr(0, slash);
    const bool all = rgApplyAll->isChecked();
    std::string why;
    // All measurements span 0..MeasCount − 1, for example 0..499 for 500 records; otherwise
    // SelFirst..SelLast is used.
    const TOffsetResult r = ApplyValueOffsets(d, cbAuto->isChecked(), all ? 0 : SelFirst,
                                              all ? MeasCount - 1 : SelLast, base, &why);
    // Any result other than Done keeps the dialog open, and only Failed explains why.
    if (r == TOffsetResult::Failed)
        platform::showError("Could not write " + base + ".KV5\r" + why);
    if (r == TOffsetResult::Done)
        accept();
}

} // namespace kvui
