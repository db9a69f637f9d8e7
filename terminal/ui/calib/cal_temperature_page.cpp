/*
 * Builds the Temperature page as a grid and shows a TThermistorPage in it. The instrument row is
 * on top. The point table and its More/Less buttons are on the left, with the thermistor options,
 * Calc and the coefficient fields on the right. The fit-failure line, the record buttons and the
 * test pad are below. The controls are public and their signals are left unconnected here. Refresh
 * copies the page model's state into the controls. The model is held by reference, so it must
 * outlive this widget.
 */
#include "terminal/ui/calib/cal_temperature_page.h"

#include <QCheckBox>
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
#include "terminal/calib/thermistor/thermistor_page.h"
#include "terminal/ui/calib/cal_widgets.h"
#include "terminal/ui/calib/point_grid.h"
#include "terminal/ui/reader_names.h"

namespace kvui {

TCalTemperaturePage::TCalTemperaturePage(TThermistorPage& page, QWidget* parent) : QWidget(parent), page_(page)
{
    setObjectName("TabSheetTemp");
    auto* lay = new QGridLayout(this);

    // The names go in PageControlNames field order: instrument edit, load, day file, save, write,
    // Write's tooltip, test pad input and result, Calc+Print, test pad Calc. The shared builders
    // below give these object names to the controls they create.
    const PageControlNames names{"EditInstT", "btnInstOpenT", "FileBtn4", "FileBtn1", "WriteBtn1",
                                 "Write A1, B1, C1 (and D1) into the instrument; with Ctrl held: the nominal "
                                 "coefficients",
                                 "EditR", "EditT", "PrintBtn2", "CalcBtn4"};
    lay->addLayout(makeInstrumentRow(this, names, EditInst, btnInstOpenT), 0, 0, 1, 3);

    // The points and their row control.
    sgTemp4 = new TPointGrid(page, this);
    sgTemp4->setObjectName("sgTemp4");
    // No label stands beside the point table: it is named for what it holds.
    sgTemp4->setAccessibleName("Temperature point table");
    // The table spans grid rows 1 and 2 of column 0. Only row 2 stretches, so the table grows
    // downward while the row buttons stay top-aligned in column 1.
    lay->addWidget(sgTemp4, 1, 0, 2, 1);
    auto* rows = makeRowButtons(this, UpDown2More, UpDown2Less);
    lay->addLayout(rows, 1, 1, Qt::AlignTop);

    // Options, fit and coefficients.
    auto* right = new QVBoxLayout;
    cb4coeff = new QCheckBox("4 coefficients", this);
    cb4coeff->setObjectName("cb4coeff");
    cbKelvinCelsius = new QCheckBox("Old Kelvin constant", this);
    cbKelvinCelsius->setObjectName("cbKelvinCelsius");
    cbKelvinCelsius->setToolTip("273.16 in place of 273.15");
    cbLSQFIT = new QCheckBox("LSQFIT", this);
    cbLSQFIT->setObjectName("cbLSQFIT");
    cbLSQFIT->setToolTip("Least-squares regression in ln R (four coefficients, more than four points)");
    right->addWidget(cb4coeff);
    right->addWidget(cbKelvinCelsius);
    right->addWidget(cbLSQFIT);
    CalcBtn3 = makeButton("Calc", "CalcBtn3", this);
    right->addWidget(CalcBtn3, 0, Qt::AlignLeft);
    auto* coefBox = new QGroupBox("Calibration coefficients:", this);
    auto* coefs = new QGridLayout(coefBox);
    EditA = addCoefficientField(coefs, 0, "A:", "EditA", coefBox);
    EditB = addCoefficientField(coefs, 1, "B:", "EditB", coefBox);
    EditC = addCoefficientField(coefs, 2, "C:", "EditC", coefBox);
    // Only D asks for its label back, because Refresh hides the label and the field together when
    // the fit has three coefficients.
    EditD = addCoefficientField(coefs, 3, "D:", "EditD", coefBox, &LabelD);
    right->addWidget(coefBox);
    right->addStretch(1);
    lay->addLayout(right, 1, 2, 2, 1);

    lblFitFailure = makeFitFailureLabel(this, "lblFitFailureT");
    lay->addWidget(lblFitFailure, 3, 0, 1, 3);
    lay->addLayout(makeRecordButtons(this, names, FileBtn4, FileBtn1, WriteBtn1), 4, 0, 1, 3);
    lay->addWidget(makeTestPad(this, names, "R:", "T:", EditR, EditT, PrintBtn2, CalcBtn4), 5, 0, 1, 3);

    // Spare width goes 3:2 to the table and to the options column; the row-button column gets
    // none.
    lay->setColumnStretch(0, 3);
    lay->setColumnStretch(2, 2);
    lay->setRowStretch(2, 1);
}

void TCalTemperaturePage::Refresh(bool linkBusy)
{
    // The table is reloaded first so it shows the same points as the coefficients and buttons set
    // below.
    sgTemp4->Reload();
    {
        // The blockers stop setChecked from emitting toggled, so showing the state does not run
        // any handler connected to these boxes as if the user had clicked. They release at the
        // closing brace.
        const QSignalBlocker b1(cb4coeff), b2(cbKelvinCelsius), b3(cbLSQFIT);
        cb4coeff->setChecked(page_.CoefCount == 4);
        cbKelvinCelsius->setChecked(page_.OldKelvin);
        cbLSQFIT->setChecked(page_.Lsqfit);
        cbLSQFIT->setEnabled(page_.LsqfitEnabled());
    }
    setFieldText(EditA, CoefficientText(page_.Coef[0]));
    setFieldText(EditB, CoefficientText(page_.Coef[1]));
    setFieldText(EditC, CoefficientText(page_.Coef[2]));
    // With any CoefCount other than 4, D gets empty text and both D and its label are hidden.
    // Coef[3] is shown only for a four-coefficient fit.
    setFieldText(EditD, page_.CoefCount == 4 ? CoefficientText(page_.Coef[3]) : std::string());
    EditD->setVisible(page_.CoefCount == 4);
    LabelD->setVisible(page_.CoefCount == 4);
    // B turns red and shows BHint as its tooltip when the hint is non-empty. A only supplies the
    // normal text colour.
    markExitCode(EditB, EditA, page_.BHint);
    showFitFailure(lblFitFailure, page_.FitFailure);
    // Only the test pad's result is written back; the typed R stays as the user entered it.
    setFieldText(EditT, page_.TestT);

    // The braces fill PageButtons by position: fitCalc, padCalc, print, write, load, save,
    // dayFile, more, less. Reordering this list gives buttons the wrong rule.
    showPageButtons(page_, linkBusy,
                    {CalcBtn3, CalcBtn4, PrintBtn2, WriteBtn1, btnInstOpenT, FileBtn1, FileBtn4, UpDown2More, UpDown2Less});
}

} // namespace kvui
