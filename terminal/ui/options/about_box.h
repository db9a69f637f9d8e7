#pragma once
// "About": the product name, the supplier's contact data and the version,
// the e-mail component's licence notice and the disclaimer.
#include "terminal/ui/startup_form.h"

class QLabel;

namespace kvui {

class TAboutBoxOrl : public TStartupForm {
public:
    explicit TAboutBoxOrl(QWidget* owner);
    QLabel *ProductName = nullptr, *Version = nullptr;
    // "SMTP © notice": the licence notice, modal.
    void LicenseClick();
    // "Disclaimer": the information box.
    void DisclaimerClick();

protected:
    void BuildContents() override;
};

// The licence notice of the e-mail component.
class TdlgIndyLicense : public QDialog {
public:
    explicit TdlgIndyLicense(QWidget* owner);
};

extern FormVar<TAboutBoxOrl> AboutBoxOrl;

// The disclaimer's text.
extern const char* const kDisclaimerText;

} // namespace kvui
