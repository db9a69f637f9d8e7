/*
 * Lays out the Rinko calibration dialog and drives a TRinkoCalLogic built on a coefficient
 * dialogue. A button click copies the channel, the indoor choice and the measured text into the
 * logic, then runs one logic action with both action buttons disabled. The logic reports through
 * its Changed callback, which shows its Status text in the status bar. Showing the dialog calls
 * FormShow, and done(), which accept and reject both reach, calls FormClose.
 */
#include "terminal/ui/calib/rinko_cal_dlg.h"

#include <algorithm>

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

#include "terminal/ui/calib/cal_raw_dlg.h"

namespace kvui {

FormVar<TdlgRinkoCal> dlgRinkoCal;

// The calibration dialog is made before this one; its logic is there
// whether or not its controls are.
TdlgRinkoCal::TdlgRinkoCal(QWidget* owner) : TdlgRinkoCal(owner, CalRawDlg.Form()->Logic().Coefficients) {}

TdlgRinkoCal::TdlgRinkoCal(QWidget* owner, TCoefficientDialogue& dialogue)
    : TStartupForm(owner), logic_(std::make_unique<TRinkoCalLogic>(dialogue))
{
    setObjectName("dlgRinkoCal");
    setWindowTitle("Rinko oxygen sensor calibration");
}

void TdlgRinkoCal::BuildContents()
{
    auto* lay = new QVBoxLayout(this);

    auto* factory = new QGroupBox("Set to factory calibration", this);
    auto* fl = new QHBoxLayout(factory);
    BitBtn1 = new QPushButton("Factory reset", factory);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setAutoDefault(false);
    BitBtn1->setToolTip("Write the factory coefficients 0, 0.08, 0, 0 into the instrument");
    fl->addWidget(BitBtn1);
    fl->addStretch(1);
    lay->addWidget(factory);

    auto* adjust = new QGroupBox("Adjust calibration", this);
    auto* al = new QGridLayout(adjust);
    auto* label = new QLabel("Measured Ox in free air:", adjust);
    edtRinkoOx = new QLineEdit(adjust);
    edtRinkoOx->setObjectName("edtRinkoOx");
    edtRinkoOx->setMaximumWidth(90);
    label->setBuddy(edtRinkoOx);
    al->addWidget(label, 0, 0);
    al->addWidget(edtRinkoOx, 0, 1);
    al->addWidget(new QLabel("%", adjust), 0, 2);
    rbIn = new QRadioButton("Indoor", adjust);
    rbIn->setObjectName("rbIn");
    rbOut = new QRadioButton("Outdoors", adjust);
    rbOut->setObjectName("rbOut");
    rbOut->setChecked(true);
    al->addWidget(rbIn, 1, 0);
    al->addWidget(rbOut, 1, 1, 1, 2);
    WriteBtn4 = new QPushButton("Recalibrate", adjust);
    WriteBtn4->setObjectName("WriteBtn4");
    WriteBtn4->setAutoDefault(false);
    WriteBtn4->setToolTip("Rescale the instrument's coefficients so that free air reads 100 % (101 % indoors)");
    al->addWidget(WriteBtn4, 2, 0);
    al->setColumnStretch(3, 1);
    lay->addWidget(adjust);

    auto* channel = new QGroupBox("Rinko sensor on channel", this);
    channel->setObjectName("rgChannel");
    auto* cl = new QHBoxLayout(channel);
    rgChannelOpt1 = new QRadioButton("Opt1", channel);
    rgChannelOpt2 = new QRadioButton("Opt2", channel);
    rgChannelOpt2->setChecked(true);
    cl->addWidget(rgChannelOpt1);
    cl->addWidget(rgChannelOpt2);
    lay->addWidget(channel);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    OKBtn = new QPushButton("Close", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    bottom->addWidget(OKBtn);
    lay->addLayout(bottom);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    lay->addWidget(StatusBar1);

    // This is set once the widgets exist. The dialog only ever widens: a 500-pixel message needs
    // 540, and on a screen 1920 wide the limit is 1880, so a narrower dialog grows to 540; without
    // a screen the limit is the need itself. repaint draws the message at once, even while an
    // action is still running inside run().
    logic_->Changed = [this] {
        const QString text = QString::fromStdString(logic_->Status);
        StatusBar1->showMessage(text);
        StatusBar1->setToolTip(text);
        // The dialog widens so that a whole error reads (within the screen).
        const int need = StatusBar1->fontMetrics().horizontalAdvance(text) + 40;
        const int most = screen() ? screen()->availableGeometry().width() - 40 : need;
        if (need > width())
            resize(std::min(need, most), height());
        StatusBar1->repaint();
    };
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(WriteBtn4, &QPushButton::clicked, this, [this] { WriteBtn4Click(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    setMinimumWidth(360);
}

void TdlgRinkoCal::takeChoices()
{
    // Opt1 gives channel 0 and anything else channel 1. The measured value goes over as typed;
    // reading it as a number is left to the logic.
    logic_->Channel = rgChannelOpt1->isChecked() ? 0 : 1;
    logic_->Indoor = rbIn->isChecked();
    logic_->MeasuredOx = edtRinkoOx->text().toStdString();
}

// The action is a member pointer, so one routine serves both buttons. Both buttons come back
// enabled once the action returns, whatever its result, and the wait cursor covers the time the
// action runs on the GUI thread.
void TdlgRinkoCal::run(void (TRinkoCalLogic::*action)())
{
    takeChoices();
    // One conversation at a time.
    BitBtn1->setEnabled(false);
    WriteBtn4->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ((*logic_).*action)();
    QApplication::restoreOverrideCursor();
    BitBtn1->setEnabled(true);
    WriteBtn4->setEnabled(true);
}

void TdlgRinkoCal::BitBtn1Click()
{
    run(&TRinkoCalLogic::FactoryReset);
}

void TdlgRinkoCal::WriteBtn4Click()
{
    run(&TRinkoCalLogic::Recalibrate);
}

void TdlgRinkoCal::showEvent(QShowEvent* e)
{
    // FormShow runs on every showing, not only the first.
    logic_->FormShow();
    QDialog::showEvent(e);
}

void TdlgRinkoCal::done(int result)
{
    logic_->FormClose();
    QDialog::done(result);
}

} // namespace kvui
