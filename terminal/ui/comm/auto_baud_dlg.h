#pragma once
// The detection dialog ("Find communication speed"): one row per serial port
// with the speed and parity its probe is trying, the modem lines, what it
// found and which row is the instrument port. A click makes a row the
// instrument port, a double-click also confirms. A thin window over
// TdlgAutoBaudLogic.

#include "terminal/ui/core/comm/auto_baud.h"
#include "terminal/ui/startup_form.h"

class QPushButton;
class QTimer;

namespace kvui {

class HeaderListBox;

class TdlgAutoBaud : public TStartupForm {
public:
    explicit TdlgAutoBaud(QWidget* owner);

    TdlgAutoBaudLogic logic;

    HeaderListBox* lbProbes = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;
    QTimer* Timer1 = nullptr;

    // Shows the dialog modally (after logic.Setup); mrOk or mrCancel.
    int ShowModal();
    // Closing, whichever way: the logic's close runs once.
    void done(int r) override;
    void reject() override;

protected:
    void BuildContents() override;
    void showEvent(QShowEvent* e) override;

private:
    void Timer1Timer();
    void showRows();
    bool shown_ = false;
};

extern FormVar<TdlgAutoBaud> dlgAutoBaud;

} // namespace kvui
