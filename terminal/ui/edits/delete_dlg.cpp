/*
 * Builds the dialog that asks for a stretch of measurement numbers and the kinds of value to erase
 * in it. BuildContents lays out the two number edits and ten check boxes once. FormShow must run
 * before each exec, to empty the edits and caption the boxes from the open set. After an accepted
 * dialog, FirstNumber, LastNumber and Choice are read from the widgets as the user left them.
 */
#include "terminal/ui/edits/delete_dlg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/ui/dialog_buttons.h"

using namespace kvdata;

namespace kvui {

FormVar<TDeleteDlg> DeleteDlg;

TDeleteDlg::TDeleteDlg(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TDeleteDlg");
    setWindowTitle("Delete measurements from file");
}

void TDeleteDlg::BuildContents()
{
    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName("Edit2");
    form->addRow("First measurement to delete:", Edit1);
    form->addRow("Last measurement to delete:", Edit2);
    lay->addLayout(form);
    auto* group = new QGroupBox("Delete vales from", this);
    auto* grid = new QGridLayout(group);
    QCheckBox** boxes[] = {&cbSal, &cbCond, &cbTemp, &cbOx, &cbOpt1, &cbOpt2, &cbSvel, &cbDepth, &cbPos, &cbAll};
    const char* names[] = {"cbSal", "cbCond", "cbTemp", "cbOx", "cbOpt1", "cbOpt2", "cbSvel", "cbDepth", "cbPos",
                           "cbAll"};
    // Index i goes to grid row i % 5 and column i / 5, so cbSal to cbOpt1 form the left column and
    // cbOpt2 to cbAll the right; for example cbPos, i = 8, sits at row 3, column 1.
    for (int i = 0; i < 10; ++i) {
        *boxes[i] = new QCheckBox(group);
        (*boxes[i])->setObjectName(names[i]);
        grid->addWidget(*boxes[i], i % 5, i / 5);
    }
    cbAll->setText("All values");
    // Salinity and conductivity are erased together under the salinity box;
    // the second box only follows "All values" and stays out of sight.
    cbCond->hide();
    lay->addWidget(group);
    auto buttons = AddOkCancel(*this, *lay);
    connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);
    // Bound to clicked rather than toggled, so only a user's click spreads the state; setting
    // cbAll from code leaves the other boxes alone.
    connect(cbAll, &QCheckBox::clicked, this, [this] { cbAllClick(); });
}

void TDeleteDlg::FormShow()
{
    setWindowTitle(QString::fromStdString("Process file: " + MeasFileBase));
    Edit1->clear();
    Edit2->clear();
    Edit1->setFocus();
    const QString sal = QString::fromStdString(ParamDescriptors[piSalinity].Name);
    cbSal->setText(sal);
    cbCond->setText(sal);
    cbTemp->setText(QString::fromStdString(ParamDescriptors[piTemperature].Name));
    cbOx->setText("Oxygen saturation");
    cbOpt1->setText(QString::fromStdString(Opt1Param.Name));
    cbOpt2->setText(QString::fromStdString(Opt2Param.Name));
    cbSvel->setText(QString::fromStdString(ParamDescriptors[piSoundVel].Name));
    cbDepth->setText(QString::fromStdString(VertParam.Name));
    cbPos->setText("Position");
}

void TDeleteDlg::cbAllClick()
{
    // Checking "All values" checks all eight value boxes and disables Position while it stays
    // checked. Unchecking clears them and enables Position again; cbPos itself is never changed
    // here.
    const bool all = cbAll->isChecked();
    for (QCheckBox* b : {cbSal, cbCond, cbTemp, cbOx, cbOpt1, cbOpt2, cbSvel, cbDepth})
        b->setChecked(all);
    cbPos->setEnabled(!all);
}

TEraseChoice TDeleteDlg::Choice() const
{
    // Each flag is its box or'd with "All values", so with cbAll checked every value counts even
    // if a box was unchecked afterwards; no flag is read from cbCond.
    const bool all = cbAll->isChecked();
    TEraseChoice c;
    c.Sal = cbSal->isChecked() || all;
    c.Temp = cbTemp->isChecked() || all;
    c.Ox = cbOx->isChecked() || all;
    c.Opt1 = cbOpt1->isChecked() || all;
    c.Opt2 = cbOpt2->isChecked() || all;
    c.SoundVel = cbSvel->isChecked() || all;
    c.Press = cbDepth->isChecked() || all;
    c.Pos = cbPos->isChecked() || all;
    return c;
}

namespace {
// Text that is empty, holds non-digits or lies outside int's range fails toInt and gives 0; for
// example " 12 " gives 12 and "12a" gives 0.
int32_t numberOf(const QLineEdit* e)
{
    bool ok = false;
    const int v = e->text().trimmed().toInt(&ok);
    return ok ? v : 0;
}
} // namespace

int32_t TDeleteDlg::FirstNumber() const { return numberOf(Edit1); }
int32_t TDeleteDlg::LastNumber() const { return numberOf(Edit2); }

} // namespace kvui
