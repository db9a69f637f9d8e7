#pragma once
// The dialog "Rinko oxygen sensor calibration": a factory reset of the
// optical oxygen sensor's coefficients, or a recalibration from the
// saturation the instrument shows in free air, for the sensor on the
// instrument's Opt1 or Opt2 channel. One instance lives for the whole program
// (the choices stay between openings); the main window's Util menu shows it
// modally. It talks to the instrument through the calibration dialog's
// coefficient dialogue; the conversations are TRinkoCalLogic's.
#include <memory>

#include "terminal/calib/oxygen/rinko_cal.h"
#include "terminal/ui/startup_form.h"

class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace kvui {

class TdlgRinkoCal : public TStartupForm {
public:
    // The program's: on the calibration dialog's coefficient dialogue.
    explicit TdlgRinkoCal(QWidget* owner);
    // On a given dialogue (tests).
    TdlgRinkoCal(QWidget* owner, TCoefficientDialogue& dialogue);

    TRinkoCalLogic& Logic() { return *logic_; }

    QPushButton* BitBtn1 = nullptr;  // Factory reset
    QLineEdit* edtRinkoOx = nullptr;
    QRadioButton *rbIn = nullptr, *rbOut = nullptr;
    QPushButton* WriteBtn4 = nullptr;  // Recalibrate
    QRadioButton *rgChannelOpt1 = nullptr, *rgChannelOpt2 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QPushButton* OKBtn = nullptr;  // Close

    void BitBtn1Click();
    void WriteBtn4Click();

protected:
    void BuildContents() override;
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

private:
    void takeChoices();
    void run(void (TRinkoCalLogic::*action)());

    std::unique_ptr<TRinkoCalLogic> logic_;
};

// The one instance, created with the other start-up forms.
extern FormVar<TdlgRinkoCal> dlgRinkoCal;

} // namespace kvui
