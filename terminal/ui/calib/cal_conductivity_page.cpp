#include "terminal/ui/calib/cal_conductivity_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "terminal/calib/coefficient_text.h"
#include "terminal/calib/conductivity/conductivity_page.h"
#include "terminal/calib/readout/cal_readout.h"
#include "terminal/ui/calib/cal_widgets.h"
#include "terminal/ui/calib/point_grid.h"
#include "terminal/ui/reader_names.h"

namespace kvui {

TCalConductivityPage::TCalConductivityPage(TConductivityPage& page, QWidget* parent) : QWidget(parent), page_(page)
{
    setObjectName("TabSheetCond");
    auto* lay = new QGridLayout(this);

    const PageControlNames names{"EditInstC", "btnInstOpen1", "FileBtn5", "FileBtn2", "WriteBtn3",
                                 "Write A3, B3, C3 and D3 into the instrument", "EditN", "EditCt", "PrintBtn1",
                                 "CalcBtn2"};
    lay->addLayout(makeInstrumentRow(this, names, EditInst, btnInstOpen1), 0, 0, 1, 3);

    sgCond4 = new TPointGrid(page, this);
    sgCond4->setObjectName("sgCond4");
    // No label stands beside the point table: it is named for what it holds.
    sgCond4->setAccessibleName("Conductivity point table");
    lay->addWidget(sgCond4, 1, 0, 2, 1);
    lay->addLayout(makeRowButtons(this, UpDown1More, UpDown1Less), 1, 1, Qt::AlignTop);

    auto* right = new QVBoxLayout;
    auto* formulaRow = new QHBoxLayout;
    auto* formulaLabel = new QLabel("Formula:", this);
    formulaRow->addWidget(formulaLabel);
    cbFormula = new QComboBox(this);
    cbFormula->setObjectName("cbFormula");
    LabelFor(formulaLabel, cbFormula);
    for (const char* f : TConductivityPage::FormulaTexts)
        cbFormula->addItem(f);
    formulaRow->addWidget(cbFormula, 1);
    right->addLayout(formulaRow);
    CalcBtn5 = makeButton("Calc", "CalcBtn5", this);
    right->addWidget(CalcBtn5, 0, Qt::AlignLeft);
    auto* coefBox = new QGroupBox("Calibration coefficients:", this);
    auto* coefs = new QGridLayout(coefBox);
    EditG4 = addCoefficientField(coefs, 0, "A3:", "EditG4", coefBox);
    EditH4 = addCoefficientField(coefs, 1, "B3:", "EditH4", coefBox);
    EditI4 = addCoefficientField(coefs, 2, "C3:", "EditI4", coefBox, &LabelC3);
    EditJ4 = addCoefficientField(coefs, 3, "D3:", "EditJ4", coefBox, &LabelD3);
    edt1_r2 = addCoefficientField(coefs, 4, "1-r2:", "edt1_r2", coefBox, &Label1r2);
    edtP = addCoefficientField(coefs, 5, "P:", "edtP", coefBox, &LabelP);
    edtIter = addCoefficientField(coefs, 6, "Ifn:", "edtIter", coefBox, &LabelIter);
    edtExit = addCoefficientField(coefs, 7, "Iexit:", "edtExit", coefBox, &LabelExit);
    right->addWidget(coefBox);
    dbCond2 = makeButton("Test data", "dbCond2", this);
    dbCond2->setToolTip("Fill both pages with example points");
    right->addWidget(dbCond2, 0, Qt::AlignLeft);
    right->addStretch(1);
    lay->addLayout(right, 1, 2, 2, 1);

    auto* readRow = new QGridLayout;
    btnReadRef = makeButton("Read ref inst C", "btnReadRef", this);
    btnReadRef->setToolTip("Read the reference instrument on the reference port; each bath fills the C column");
    btnReadCal = makeButton("Read cal inst N", "btnReadCal", this);
    btnReadCal->setToolTip("Read the instrument under calibration; each bath fills the N column");
    btnStop1 = makeButton("Stop", "btnStop1", this);
    btnStop1->setToolTip("Stop the read-out");
    const auto showButton = [this](const char* name, const char* tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText("Show");
        b->setToolTip(tip);
        return b;
    };
    sbShowRef = showButton("sbShowRef", "Open the last reference read-out in the main window");
    sbShowInst = showButton("sbShowInst", "Open the last read-out of the instrument under calibration in the main window");
    lblRefInst = new QLabel(this);
    lblRefInst->setObjectName("lblRefInst");
    lblCalInst = new QLabel(this);
    lblCalInst->setObjectName("lblCalInst");
    readRow->addWidget(btnReadRef, 0, 0);
    readRow->addWidget(sbShowRef, 0, 1);
    readRow->addWidget(lblRefInst, 0, 2);
    readRow->addWidget(btnReadCal, 1, 0);
    readRow->addWidget(sbShowInst, 1, 1);
    readRow->addWidget(lblCalInst, 1, 2);
    readRow->addWidget(btnStop1, 0, 3, 2, 1);
    readRow->setColumnStretch(2, 1);
    lay->addLayout(readRow, 3, 0, 1, 3);
    lblFitFailure = makeFitFailureLabel(this, "lblFitFailureC");
    lay->addWidget(lblFitFailure, 4, 0, 1, 3);

    lay->addLayout(makeRecordButtons(this, names, FileBtn5, FileBtn2, WriteBtn3), 5, 0, 1, 3);
    lay->addWidget(makeTestPad(this, names, "N:", "C:", EditN, EditCt, PrintBtn1, CalcBtn2), 6, 0, 1, 3);

    lay->setColumnStretch(0, 3);
    lay->setColumnStretch(2, 2);
    lay->setRowStretch(2, 1);
}

void TCalConductivityPage::Refresh(bool linkBusy)
{
    sgCond4->Reload();
    {
        const QSignalBlocker b(cbFormula);
        cbFormula->setCurrentIndex(page_.Formula);
    }
    setFieldText(EditG4, CoefficientText(page_.Coef[0]));
    setFieldText(EditH4, CoefficientText(page_.Coef[1]));
    setFieldText(EditI4, page_.C3Shown() ? CoefficientText(page_.Coef[2]) : std::string());
    setFieldText(EditJ4, page_.D3Shown() ? CoefficientText(page_.Coef[3]) : std::string());
    for (QWidget* w : std::initializer_list<QWidget*>{EditI4, LabelC3})
        w->setVisible(page_.C3Shown());
    for (QWidget* w : std::initializer_list<QWidget*>{EditJ4, LabelD3})
        w->setVisible(page_.D3Shown());
    markExitCode(EditH4, EditG4, page_.BHint);
    showFitFailure(lblFitFailure, page_.FitFailure);

    setFieldText(edt1_r2, page_.OneMinusR2);
    setFieldText(edtP, page_.P);
    setFieldText(edtIter, page_.Ifn);
    setFieldText(edtExit, page_.Iexit);
    for (QWidget* w : std::initializer_list<QWidget*>{edt1_r2, Label1r2, dbCond2})
        w->setVisible(page_.ResultsRevealed);
    for (QWidget* w : std::initializer_list<QWidget*>{edtP, LabelP})
        w->setVisible(page_.PShown());
    for (QWidget* w : std::initializer_list<QWidget*>{edtIter, LabelIter, edtExit, LabelExit})
        w->setVisible(page_.IfnShown());
    setFieldText(EditCt, page_.TestC);

    showPageButtons(page_, linkBusy,
                    {CalcBtn5, CalcBtn2, PrintBtn1, WriteBtn3, btnInstOpen1, FileBtn2, FileBtn5, UpDown1More, UpDown1Less});
}

void TCalConductivityPage::RefreshReadout(const TCalReadout& readout, bool linkBusy)
{
    const bool may = readout.Available() && !readout.Running && !linkBusy;
    btnReadRef->setEnabled(may);
    btnReadCal->setEnabled(may);
    btnStop1->setVisible(readout.Running);
    sbShowRef->setEnabled(readout.ShowRefEnabled && !readout.Running);
    sbShowInst->setEnabled(readout.ShowInstEnabled && !readout.Running);
    lblRefInst->setText(QString::fromStdString(readout.RefLabel));
    lblCalInst->setText(QString::fromStdString(readout.CalLabel));
}

} // namespace kvui
