#pragma once
// The host dialog ("Host info"): an IP address and port, typed or picked from
// the recent ones. The HTTP, user name, password and save-password controls
// exist but stay hidden; the dialog is made shorter by their room.

#include "terminal/ui/core/comm/comm_param.h"
#include "terminal/ui/startup_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kvui {

class TdlgHostInfo : public TStartupForm {
public:
    explicit TdlgHostInfo(QWidget* owner);

    QLabel* Label1 = nullptr;
    QComboBox* cbIP = nullptr;
    QCheckBox* cbHTTP = nullptr;
    QLabel *Label2 = nullptr, *Label3 = nullptr;
    QLineEdit *edtUser = nullptr, *edtPW = nullptr;
    QCheckBox* cbSavePW = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;

    // Shows the dialog modally over `info` (its show clears the HTTP and
    // save-password boxes); true on OK, with `info` updated.
    bool Execute(THostInfo& info);

protected:
    void BuildContents() override;
};

extern FormVar<TdlgHostInfo> dlgHostInfo;

} // namespace kvui
