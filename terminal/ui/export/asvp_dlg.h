#pragma once
// The header dialog of the two ASVP formats ("Enter header info"): the
// position, the radius and an optional validity period. A thin window over
// TdlgASVPLogic.

#include "terminal/export/sv_profile_export.h"
#include "terminal/ui/startup_form.h"

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace kvui {

class TdlgASVP : public TStartupForm {
public:
    explicit TdlgASVP(QWidget* owner);

    QLineEdit *edtLat = nullptr, *edtNS = nullptr, *edtLong = nullptr, *edtEW = nullptr, *edtRadii = nullptr;
    QCheckBox* cbValFrom = nullptr;
    QDateEdit *cbDateFrom = nullptr, *cbDateTo = nullptr;
    QTimeEdit *sbTimeFrom = nullptr, *sbTimeTo = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;

    // Shows the dialog modally over the logic's fields; true on OK (the
    // fields checked), false on Cancel.
    bool Execute(TdlgASVPLogic& Logic);

protected:
    void BuildContents() override;

private:
    void load(const TdlgASVPLogic& l);
    void store(TdlgASVPLogic& l) const;
    void cbValFromClick();
    void OKBtnClick();
    TdlgASVPLogic* logic_ = nullptr;
};

extern FormVar<TdlgASVP> dlgASVP;

} // namespace kvui
