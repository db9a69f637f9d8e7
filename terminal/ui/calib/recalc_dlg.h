#pragma once
// The dialog "Recalculate calibration coefficients": a new offset coefficient
// for the temperature (new A) or the conductivity (new G) of an instrument
// from one comparison with a reference instrument. One instance lives for
// the whole program, so the fields keep their texts between openings; the
// main window's Util menu shows it modally. The numbers are TReCalcLogic's.

#include <array>

#include "terminal/calib/recalc/recalc_logic.h"
#include "terminal/ui/startup_form.h"

class QLineEdit;
class QPushButton;
class QTabWidget;

namespace kvui {

class TReCalcDlg : public TStartupForm {
public:
    explicit TReCalcDlg(QWidget* owner);

    TReCalcLogic& Logic() { return logic_; }

    QTabWidget* PageControl1 = nullptr;
    // Temperature page.
    QLineEdit *EditInst2 = nullptr, *EditA = nullptr, *EditB = nullptr, *EditC = nullptr;
    QLineEdit *EditT1 = nullptr, *EditR1 = nullptr, *EditT2 = nullptr, *EditA2 = nullptr;
    QPushButton *CalcBtn3 = nullptr, *CalcBtn4 = nullptr;
    // Conductivity page.
    QLineEdit *EditInst1 = nullptr, *EditG = nullptr, *EditH = nullptr, *EditI = nullptr;
    QLineEdit *EditC1 = nullptr, *EditN1 = nullptr, *EditC2 = nullptr, *EditG2 = nullptr;
    QPushButton *CalcBtn1 = nullptr, *CalcBtn2 = nullptr;
    QPushButton* OKBtn = nullptr;

    // A coefficient field (by tag) left; a Calc button pressed.
    void EditExit(int tag);
    void CalcBtn1Click();
    void CalcBtn2Click();
    void CalcBtn3Click();
    void CalcBtn4Click();

protected:
    void BuildContents() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* buildPage(bool conductivity);
    void show(QLineEdit* field, const std::string& text);
    void showButtons();
    void selectFocusedEdit();

    TReCalcLogic logic_;
    std::array<QLineEdit*, 6> coef_{};
};

// The one instance, created with the other start-up forms.
extern FormVar<TReCalcDlg> ReCalcDlg;

} // namespace kvui
