/*
 * Declares the alert-settings dialog as a startup form that owns a TdlgAlertSetupLogic by value
 * and exposes its widgets as public pointers, each null until the form builds them. BuildContents
 * overrides the base form's construction hook. The private load, store, page-change and click
 * handlers sit between those widgets and the logic.
 */
#pragma once
// The alert settings ("Alert settings"): five pages over TdlgAlertSetupLogic.

#include <array>

#include "terminal/ui/core/remote/alert_setup.h"
#include "terminal/ui/startup_form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace kvui {

class TdlgAlertSetup : public TStartupForm {
public:
    explicit TdlgAlertSetup(QWidget* owner);
    ~TdlgAlertSetup() override;

    TdlgAlertSetupLogic logic;

    QTabWidget* PageControl1 = nullptr;
    QLineEdit *edtWarnTm = nullptr, *edtAlarmTm = nullptr, *edtMinDepth = nullptr, *EdtMaxDepth = nullptr;
    QCheckBox *cbSendSMS = nullptr, *cbSendMail = nullptr, *cbSendAll = nullptr;
    QPushButton* BitBtn1 = nullptr;
    std::array<QLineEdit*, 3> edtMaxDiff{}, edtMin{}, edtMax{};  // T, F, O2
    std::array<QCheckBox*, 3> cbRel{}, cbMin{}, cbMax{};
    QComboBox *cbSMSPort = nullptr, *cbSMSSpeed = nullptr;
    QLineEdit *edtPIN = nullptr, *edtNumber = nullptr;
    QLineEdit *edtSender = nullptr, *edtServerPort = nullptr, *edtServer = nullptr, *edtRecipient = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;

    // Shows the settings of logic.ReadOut; true on OK (stored).
    bool ShowModal();

protected:
    void BuildContents() override;

private:
    void load();
    void store();
    void pageChanged();
    void OKBtnClick();
    void BitBtn1Click();
    bool loading_ = false;
};

// The one shared instance. The remote page creates it on first use and points its logic at the
// current read-out before every ShowModal.
extern FormVar<TdlgAlertSetup> dlgAlertSetup;

} // namespace kvui
