#pragma once
// The OK and Cancel buttons under a dialog's controls: OK is the default
// button, Cancel rejects the dialog; what OK does is the dialog's own.
#include <QString>

class QBoxLayout;
class QDialog;
class QPushButton;

namespace kvui {

struct OkCancelButtons {
    QPushButton* ok = nullptr;      // object name "OKBtn"
    QPushButton* cancel = nullptr;  // object name "CancelBtn"
};

OkCancelButtons AddOkCancel(QDialog& dialog, QBoxLayout& layout, const QString& ok = QStringLiteral("OK"),
                            const QString& cancel = QStringLiteral("Cancel"));

} // namespace kvui
