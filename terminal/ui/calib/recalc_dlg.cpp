/*
 * Builds the temperature and conductivity tabs of the recalculation dialog and moves texts between
 * their fields and a TReCalcLogic: each handler copies the fields a logic step reads into it, runs
 * that step and writes back only the fields the step produces. The coefficient fields are reached
 * by a tag through coef_. The event filter turns focus leaving a field into EditExit or a Calc
 * step, and focus entering a value field into a change of default button. The Calc buttons start
 * disabled, and only EditExit applies the logic's enable flags to them.
 */
#include "terminal/ui/calib/recalc_dlg.h"
#include "terminal/ui/reader_names.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kvui {

FormVar<TReCalcDlg> ReCalcDlg;

namespace {

// One labelled row of a grid: the label right-aligned in column 0 and the edit in column 1, wide
// enough for a text such as -9.99999999999E-99; the buddy link lets the label's mnemonic focus the
// edit.
QLineEdit* field(QGridLayout* grid, int row, const char* label, const char* name, QWidget* parent, bool readOnly = false)
{
    auto* l = new QLabel(label, parent);
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance("-9.99999999999E-99") + 12);
    l->setBuddy(e);
    grid->addWidget(l, row, 0, Qt::AlignRight);
    grid->addWidget(e, row, 1);
    return e;
}

QPushButton* calcButton(const char* name, QWidget* parent)
{
    auto* b = new QPushButton("Calc", parent);
    b->setObjectName(name);
    b->setEnabled(false);
    return b;
}

} // namespace

TReCalcDlg::TReCalcDlg(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("ReCalcDlg");
    setWindowTitle("Recalculate calibration coefficients");
}

void TReCalcDlg::BuildContents()
{
    auto* lay = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    // buildPage sets the member field and button pointers, so both pages must be built before
    // coef_ and the connections below read them. Tab 0 is temperature and tab 1 conductivity, and
    // ActivePage follows that index.
    PageControl1->addTab(buildPage(false), "&Temperature");
    PageControl1->addTab(buildPage(true), "&Conductivity");
    lay->addWidget(PageControl1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    OKBtn = buttons->button(QDialogButtonBox::Close);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setAutoDefault(false);
    // Close has the reject role, so its rejected signal is routed to accept and the dialog closes
    // as Accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
    lay->addWidget(buttons);

    coef_ = {EditA, EditB, EditC, EditG, EditH, EditI};
    for (QLineEdit* e : coef_)
        e->installEventFilter(this);
    for (QLineEdit* e : {EditT1, EditT2, EditC1, EditC2, EditInst1, EditInst2})
        e->installEventFilter(this);
    connect(CalcBtn1, &QPushButton::clicked, this, [this] { CalcBtn1Click(); });
    connect(CalcBtn2, &QPushButton::clicked, this, [this] { CalcBtn2Click(); });
    connect(CalcBtn3, &QPushButton::clicked, this, [this] { CalcBtn3Click(); });
    connect(CalcBtn4, &QPushButton::clicked, this, [this] { CalcBtn4Click(); });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) { logic_.ActivePage = page; });
    PageControl1->setCurrentIndex(0);
    // The temperature page shows first, so its first Calc button takes Enter until focus in a
    // value field picks another.
    CalcBtn3->setDefault(true);
}

QWidget* TReCalcDlg::buildPage(bool conductivity)
{
    auto* page = new QWidget(PageControl1);
    page->setObjectName(conductivity ? "TabSheetCond" : "TabSheetTemp");
    auto* lay = new QVBoxLayout(page);

    auto* instRow = new QHBoxLayout;
    auto* instLabel = new QLabel("Instrument number:", page);
    instRow->addWidget(instLabel);
    auto* inst = new QLineEdit(page);
    inst->setObjectName(conductivity ? "EditInst1" : "EditInst2");
    LabelFor(instLabel, inst);
    inst->setMaximumWidth(110);
    instRow->addWidget(inst);
    instRow->addStretch(1);
    lay->addLayout(instRow);

    auto* coefBox = new QGroupBox("Calibration coefficients:", page);
    auto* coefs = new QGridLayout(coefBox);
    QLineEdit* c0 = field(coefs, 0, conductivity ? "G:" : "A:", conductivity ? "EditG" : "EditA", coefBox);
    QLineEdit* c1 = field(coefs, 1, conductivity ? "H:" : "B:", conductivity ? "EditH" : "EditB", coefBox);
    QLineEdit* c2 = field(coefs, 2, conductivity ? " I:" : "C:", conductivity ? "EditI" : "EditC", coefBox);
    lay->addWidget(coefBox);

    auto* measBox = new QGroupBox(conductivity ? "Conductivity measured by VELA STD:" : "Temperature measured by VELA STD:",
                                  page);
    auto* meas = new QGridLayout(measBox);
    QLineEdit* measured = field(meas, 0, conductivity ? "C:" : "T:", conductivity ? "EditC1" : "EditT1", measBox);
    QPushButton* rawCalc = calcButton(conductivity ? "CalcBtn1" : "CalcBtn3", measBox);
    meas->addWidget(rawCalc, 0, 2);
    QLineEdit* raw = field(meas, 1, conductivity ? "Raw data number Nc:" : "Raw data number Rt:",
                           conductivity ? "EditN1" : "EditR1", measBox, true);
    lay->addWidget(measBox);

    auto* refBox = new QGroupBox("Reference measurement:", page);
    auto* ref = new QGridLayout(refBox);
    QLineEdit* reference = field(ref, 0, conductivity ? "C:" : "T:", conductivity ? "EditC2" : "EditT2", refBox);
    QPushButton* newCalc = calcButton(conductivity ? "CalcBtn2" : "CalcBtn4", refBox);
    ref->addWidget(newCalc, 0, 2);
    QLineEdit* result = field(ref, 1, conductivity ? "New G:" : "New A:", conductivity ? "EditG2" : "EditA2", refBox, true);
    lay->addWidget(refBox);
    lay->addStretch(1);

    // The new widgets go into that page's members. On conductivity, CalcBtn1 turns measured C into
    // Nc and CalcBtn2 turns Nc and reference C into new G; on temperature, CalcBtn3 and CalcBtn4
    // do the same for T, Rt and new A.
    if (conductivity) {
        EditInst1 = inst, EditG = c0, EditH = c1, EditI = c2, EditC1 = measured, CalcBtn1 = rawCalc, EditN1 = raw;
        EditC2 = reference, CalcBtn2 = newCalc, EditG2 = result;
    } else {
        EditInst2 = inst, EditA = c0, EditB = c1, EditC = c2, EditT1 = measured, CalcBtn3 = rawCalc, EditR1 = raw;
        EditT2 = reference, CalcBtn4 = newCalc, EditA2 = result;
    }
    // Tab order: instrument number, coefficients, measured, reference, then
    // the buttons and results.
    QWidget* order[] = {inst, c0, c1, c2, measured, reference, rawCalc, raw, newCalc, result};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    return page;
}

// Writes only a changed text, so a field whose value stays the same keeps its cursor and
// selection.
void TReCalcDlg::show(QLineEdit* f, const std::string& text)
{
    const QString t = QString::fromStdString(text);
    if (f->text() != t)
        f->setText(t);
}

void TReCalcDlg::showButtons()
{
    CalcBtn1->setEnabled(logic_.CalcBtn1Enabled);
    CalcBtn2->setEnabled(logic_.CalcBtn2Enabled);
    CalcBtn3->setEnabled(logic_.CalcBtn3Enabled);
    CalcBtn4->setEnabled(logic_.CalcBtn4Enabled);
}

// After a calculation the text of the field holding focus is selected, so the next typing replaces
// it.
void TReCalcDlg::selectFocusedEdit()
{
    if (auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
        e->selectAll();
}

// Tags outside 0 to 5 are ignored. The logic reads the field's text and may rewrite it, so the
// text is shown back, and the Calc buttons' enabled states are refreshed from the logic's flags.
void TReCalcDlg::EditExit(int tag)
{
    if (tag < 0 || tag > 5)
        return;
    QLineEdit* f = coef_[static_cast<std::size_t>(tag)];
    logic_.CoefText[static_cast<std::size_t>(tag)] = f->text().toStdString();
    logic_.EditExit(tag);
    show(f, logic_.CoefText[static_cast<std::size_t>(tag)]);
    showButtons();
}

void TReCalcDlg::CalcBtn1Click()
{
    logic_.EditC1 = EditC1->text().toStdString();
    logic_.CalcBtn1Click();
    show(EditN1, logic_.EditN1);
    selectFocusedEdit();
}

void TReCalcDlg::CalcBtn2Click()
{
    // EditN1 is read-only, so it holds the Nc that CalcBtn1Click last showed; that text goes to
    // the logic with the reference value.
    logic_.EditN1 = EditN1->text().toStdString();
    logic_.EditC2 = EditC2->text().toStdString();
    logic_.CalcBtn2Click();
    show(EditG2, logic_.EditG2);
    selectFocusedEdit();
}

void TReCalcDlg::CalcBtn3Click()
{
    logic_.EditT1 = EditT1->text().toStdString();
    logic_.CalcBtn3Click();
    show(EditR1, logic_.EditR1);
    selectFocusedEdit();
}

void TReCalcDlg::CalcBtn4Click()
{
    logic_.EditR1 = EditR1->text().toStdString();
    logic_.EditT2 = EditT2->text().toStdString();
    logic_.CalcBtn4Click();
    show(EditA2, logic_.EditA2);
    selectFocusedEdit();
}

// FocusIn on a measured or reference field makes its Calc button the page's default and clears the
// other one, so Enter in EditT2 runs CalcBtn4 and yields new A. FocusOut commits a coefficient
// field by its tag, runs the Calc step beside a value field, and copies an instrument number into
// the other page's field so both pages show the same number.
bool TReCalcDlg::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::FocusIn) {
        // Enter in a value field runs the calculation beside it.
        const auto makeDefault = [](QPushButton* on, QPushButton* off) {
            off->setDefault(false);
            on->setDefault(true);
        };
        if (watched == EditC1)
            makeDefault(CalcBtn1, CalcBtn2);
        else if (watched == EditC2)
            makeDefault(CalcBtn2, CalcBtn1);
        else if (watched == EditT1)
            makeDefault(CalcBtn3, CalcBtn4);
        else if (watched == EditT2)
            makeDefault(CalcBtn4, CalcBtn3);
    } else if (e->type() == QEvent::FocusOut) {
        for (int tag = 0; tag < 6; ++tag)
            if (watched == coef_[static_cast<std::size_t>(tag)])
                EditExit(tag);
        if (watched == EditC1)
            CalcBtn1Click();
        else if (watched == EditC2)
            CalcBtn2Click();
        else if (watched == EditT1)
            CalcBtn3Click();
        else if (watched == EditT2)
            CalcBtn4Click();
        else if (watched == EditInst1)
            EditInst2->setText(EditInst1->text());
        else if (watched == EditInst2)
            EditInst1->setText(EditInst2->text());
    }
    // Events are never consumed here, so the fields still get their own focus handling.
    return QDialog::eventFilter(watched, e);
}

} // namespace kvui
