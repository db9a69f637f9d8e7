/*
 * Asks which sensors and which instrument number belong to a read-out whose reference line could
 * not be read. Ask fills the dialog through FormShow (a heading from the measurement number, the
 * raw line, instrument "0" and the default checks), runs it modally and returns the edit's text
 * with a sensor mask that RefLineMask builds from the boxes. Checking a box hands the state of
 * every box to RefLineBoxChecked, which may change the others.
 */
#include "terminal/ui/download/ref_line_dlg.h"
#include "terminal/ui/reader_names.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace kvcomm;

namespace kvui {

FormVar<TRefLineDlg> RefLineDlg;

namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.c_str()); }

// The names are indexed in step with RefLineBoxTexts and Checks, and each index is cast to
// TRefLineBox when a box is checked, so all of them must keep the same order.
const char* const BoxNames[RefLineBoxCount] = {"CheckS",  "CheckC",  "CheckT",    "CheckD",  "CheckCv",  "CheckOX",
                                               "CheckOP", "CheckOF", "CheckOFOF", "CheckOT", "CheckOTOT"};

} // namespace

TRefLineDlg::TRefLineDlg(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TRefLineDlg");
    setWindowTitle("Error in ref line");
}

void TRefLineDlg::BuildContents()
{
    auto* lay = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label2 = new QLabel(this);
    Label2->setObjectName("Label2");
    // Plain text, so the line received from the instrument is never read as rich text.
    Label2->setTextFormat(Qt::PlainText);
    lay->addWidget(Label1);
    lay->addWidget(Label2);
    auto* inst = new QHBoxLayout;
    auto* instLabel = new QLabel("Instrument number", this);
    inst->addWidget(instLabel);
    EditInst = new QLineEdit(this);
    EditInst->setObjectName("EditInst");
    LabelFor(instLabel, EditInst);
    inst->addWidget(EditInst);
    lay->addLayout(inst);
    auto* group = new QGroupBox("Instrument type", this);
    auto* grid = new QGridLayout(group);
    for (int i = 0; i < RefLineBoxCount; ++i) {
        auto* box = new QCheckBox(RefLineBoxTexts[i].Caption, group);
        box->setObjectName(BoxNames[i]);
        Checks[i] = box;
        grid->addWidget(box, i, 0);
        grid->addWidget(new QLabel(RefLineBoxTexts[i].Label, group), i, 1);
        // toggled is also emitted by setChecked, which is why boxClicked ignores calls while
        // filling_ is set.
        connect(box, &QCheckBox::toggled, this, [this, i](bool on) { boxClicked(i, on); });
    }
    lay->addWidget(group);
    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    lay->addWidget(OKBtn, 0, Qt::AlignRight);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
}

void TRefLineDlg::boxClicked(int box, bool checked)
{
    // Only checking a box reacts; unchecking it leaves the other boxes alone.
    if (filling_ || !checked)
        return;
    // All boxes are taken as they stand, RefLineBoxChecked adjusts the set for the box just
    // checked, and the result is written back. filling_ keeps those writes from calling this
    // method again.
    TRefLineChecks c{};
    for (int i = 0; i < RefLineBoxCount; ++i)
        c[i] = Checks[i]->isChecked();
    RefLineBoxChecked(c, TRefLineBox(box));
    filling_ = true;
    for (int i = 0; i < RefLineBoxCount; ++i)
        Checks[i]->setChecked(c[i]);
    filling_ = false;
}

void TRefLineDlg::FormShow(const std::string& line, int32_t measNo)
{
    Label1->setText(qs(RefLineHeading(measNo)));
    Label2->setText(qs(line));
    EditInst->setText("0");
    const TRefLineChecks c = RefLineDefaultChecks();
    filling_ = true;
    for (int i = 0; i < RefLineBoxCount; ++i)
        Checks[i]->setChecked(c[i]);
    filling_ = false;
    // The mask is cleared on each fill, so the answer from an earlier question cannot carry over.
    ChosenMask = 0;
}

void TRefLineDlg::OKBtnClick()
{
    TRefLineChecks c{};
    for (int i = 0; i < RefLineBoxCount; ++i)
        c[i] = Checks[i]->isChecked();
    ChosenMask = RefLineMask(c);
    accept();
}

TRefLineAnswer TRefLineDlg::Ask(const std::string& line, int32_t measNo)
{
    FormShow(line, measNo);
    // Closed another way, the dialog gives the boxes as they stand, as OK
    // would: a read-out without sensors could not go on.
    if (exec() != QDialog::Accepted) {
        TRefLineChecks c{};
        for (int i = 0; i < RefLineBoxCount; ++i)
            c[i] = Checks[i]->isChecked();
        ChosenMask = RefLineMask(c);
    }
    TRefLineAnswer a;
    // The instrument number is returned as typed, whichever way the dialog was closed.
    a.EditInst = EditInst->text().toStdString();
    a.ChosenMask = ChosenMask;
    return a;
}

} // namespace kvui
