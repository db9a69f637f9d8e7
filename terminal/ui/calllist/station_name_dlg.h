#pragma once
// "Set station name": the name and code of a new station of the register.
// Leaving the name fills an empty code with its first 4 letters in upper
// case; OK is refused (the dialog stays) for an empty or a used code.

#include <functional>
#include <string>

#include "terminal/ui/startup_form.h"

class QLineEdit;
class QPushButton;

namespace kvui {

class TdlgStationName : public TStartupForm {
public:
    explicit TdlgStationName(QWidget* owner);

    QLineEdit *edtName = nullptr, *edtCode = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;

    // Checks the code; "" accepts it, a text is shown as an error and keeps
    // the dialog open.
    std::function<std::string(const std::string& name, const std::string& code)> Accept;

    void NameExit();
    void OKBtnClick();

protected:
    void BuildContents() override;
    bool eventFilter(QObject* watched, QEvent* e) override;
};

extern FormVar<TdlgStationName> dlgStationName;

} // namespace kvui
