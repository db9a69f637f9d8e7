#pragma once
// "About": the product name, the supplier's contact data and the version,
// the e-mail component's licence notice and the disclaimer.
#include <QDialog>

class QLabel;

namespace kvui {

class TAboutBoxOrl : public QDialog {
public:
    explicit TAboutBoxOrl(QWidget* owner);
    QLabel *ProductName = nullptr, *Version = nullptr;
    // "SMTP © notice": the licence notice, modal.
    void LicenseClick();
    // "Disclaimer": the information box.
    void DisclaimerClick();
};

// The licence notice of the e-mail component.
class TdlgIndyLicense : public QDialog {
public:
    explicit TdlgIndyLicense(QWidget* owner);
};

extern TAboutBoxOrl* AboutBoxOrl;

// The disclaimer's text.
extern const char* const kDisclaimerText;

} // namespace kvui
