/*
 * Edits the names of the two optional channels through TOptPrmLogic. Each channel has three
 * editable combos (long heading, short heading, unit) and an oxygen check box. The window keeps no
 * values of its own: take() copies the combo texts into logic.Ch, the logic acts on them, and
 * show() writes logic.Ch back into the widgets and enables or disables them. Showing the dialog
 * first calls logic.FormShow; OK takes the texts and calls logic.Ok, reports a failure and closes
 * in either case.
 */
#include "terminal/ui/download/opt_prm_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/prompt.h"
#include "terminal/ui/dialog_buttons.h"

namespace kvui {

FormVar<TOptPrmDlg> OptPrmDlg;

namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.c_str()); }

// The combo is editable with NoInsert: typed text stays as the edit text but is never added to the
// list.
QComboBox* combo(QWidget* parent, const char* name, const std::vector<std::string>& items)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    for (const auto& i : items)
        c->addItem(qs(i));
    return c;
}

} // namespace

TOptPrmDlg::TOptPrmDlg(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TOptPrmDlg");
    setWindowTitle("Optional channel parameters");
}

void TOptPrmDlg::BuildContents()
{
    auto* lay = new QVBoxLayout(this);
    const char* titles[2] = {"Select Opt 1 heading and unit", "Select Opt 2 heading and unit"};
    // For each channel the names are given in the order long, short, unit, matching
    // made[ch][0..2]. For channel 1 that is ComboBox1, ComboBox3, ComboBox2.
    const char* names[2][3] = {{"ComboBox1", "ComboBox3", "ComboBox2"}, {"ComboBox4", "ComboBox6", "ComboBox5"}};
    QComboBox* made[2][3] = {};
    QCheckBox* oxBoxes[2] = {};
    for (int ch = 0; ch < 2; ++ch) {
        auto* group = new QGroupBox(titles[ch], this);
        auto* form = new QFormLayout(group);
        made[ch][0] = combo(group, names[ch][0], OptLongItems);
        made[ch][1] = combo(group, names[ch][1], OptShortItems);
        made[ch][2] = combo(group, names[ch][2], OptUnitItems);
        form->addRow("Long heading:", made[ch][0]);
        form->addRow("Short heading:", made[ch][1]);
        form->addRow("Unit:", made[ch][2]);
        oxBoxes[ch] = new QCheckBox("Oxygen sensor", group);
        oxBoxes[ch]->setObjectName(ch == 0 ? "CheckBox1" : "CheckBox2");
        form->addRow(oxBoxes[ch]);
        lay->addWidget(group);
        for (int list = 0; list < 3; ++list) {
            // take() runs before ListChosen so the logic sees text typed into the other boxes.
            // show() then writes back whatever the logic changed; filling_ makes a choice that
            // arrives while show() is writing the boxes do nothing.
            connect(made[ch][list], &QComboBox::activated, this, [this, ch, list](int) {
                if (filling_)
                    return;
                take();
                logic.ListChosen(ch, list, box(ch, list)->currentText().toStdString());
                show();
            });
        }
        connect(oxBoxes[ch], &QCheckBox::clicked, this, [this, ch](bool on) {
            take();
            logic.OxClicked(ch, on);
            show();
        });
    }
    ComboBox1 = made[0][0];
    ComboBox3 = made[0][1];
    ComboBox2 = made[0][2];
    ComboBox4 = made[1][0];
    ComboBox6 = made[1][1];
    ComboBox5 = made[1][2];
    CheckBox1 = oxBoxes[0];
    CheckBox2 = oxBoxes[1];
    const OkCancelButtons b = AddOkCancel(*this, *lay);
    OKBtn = b.ok;
    CancelBtn = b.cancel;
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
}

QComboBox* TOptPrmDlg::box(int channel, int list) const
{
    // The list index (0 long, 1 short, 2 unit) is mapped onto columns that hold the boxes in
    // number order. For example, channel 0 with list 1 gives order[1] = 2, which is ComboBox3, the
    // short heading; channel 1 with list 2 gives order[2] = 1, which is ComboBox5, the unit.
    static constexpr int order[3] = {0, 2, 1};  // long, short, unit
    QComboBox* c[2][3] = {{ComboBox1, ComboBox2, ComboBox3}, {ComboBox4, ComboBox5, ComboBox6}};
    return c[channel][order[list]];
}

void TOptPrmDlg::show()
{
    filling_ = true;
    for (int ch = 0; ch < 2; ++ch) {
        const TOptChannelBoxes& b = logic.Ch[ch];
        const std::string* texts[3] = {&b.Long, &b.Short, &b.Unit};
        for (int list = 0; list < 3; ++list) {
            // setEditText changes only the shown text, not the items of the list.
            box(ch, list)->setEditText(qs(*texts[list]));
            box(ch, list)->setEnabled(b.ListsEnabled);
        }
        QCheckBox* ox = ch == 0 ? CheckBox1 : CheckBox2;
        ox->setChecked(b.Ox);
        ox->setEnabled(b.OxEnabled);
    }
    filling_ = false;
}

void TOptPrmDlg::take()
{
    for (int ch = 0; ch < 2; ++ch) {
        TOptChannelBoxes& b = logic.Ch[ch];
        b.Long = box(ch, 0)->currentText().toStdString();
        b.Short = box(ch, 1)->currentText().toStdString();
        b.Unit = box(ch, 2)->currentText().toStdString();
    }
}

void TOptPrmDlg::showEvent(QShowEvent* e)
{
    logic.FormShow();
    show();
    QDialog::showEvent(e);
}

void TOptPrmDlg::OKBtnClick()
{
    take();
    std::string why;
    // A failure to store is reported, but the dialog still closes as accepted.
    if (!logic.Ok(&why))
        platform::showError("The channel names could not be stored: " + why);
    accept();
}

} // namespace kvui
