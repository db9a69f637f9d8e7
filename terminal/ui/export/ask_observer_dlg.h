#pragma once
// The observer dialog of the bathy file export ("Enter header info"): the
// observer's name and the position. A thin window over TAskObserverDlgLogic.

#include "terminal/export/bathy_export.h"
#include "terminal/ui/startup_form.h"

class QLineEdit;
class QPushButton;

namespace kvui {

class TAskObserverDlg : public TStartupForm {
public:
    explicit TAskObserverDlg(QWidget* owner);

    QLineEdit *EditObserver = nullptr, *EditLat = nullptr, *EditNS = nullptr, *EditLong = nullptr,
              *EditEW = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;

    // Shows the dialog modally over the logic's fields; true on OK.
    bool Execute(TAskObserverDlgLogic& Logic);

protected:
    void BuildContents() override;

private:
    void OKBtnClick();
    TAskObserverDlgLogic* logic_ = nullptr;
};

extern FormVar<TAskObserverDlg> AskObserverDlg;

} // namespace kvui
