#pragma once
// The output dialog of the sonar file export ("Output to"): the format, the
// cast or every selected measurement, and the way out: "Comm port" sends to
// the auxiliary port, "File" (also Esc and the close box) writes a file.
// A thin window over TFileCommDlgLogic, which keeps its state for the
// program's life.

#include "terminal/export/sv_profile_export.h"
#include "terminal/ui/startup_form.h"

class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace kvui {

class TFileCommDlg : public TStartupForm {
public:
    explicit TFileCommDlg(QWidget* owner);

    TFileCommDlgLogic logic;
    QComboBox* ComboBox1 = nullptr;
    QGroupBox* RadioGroup1 = nullptr;
    QRadioButton* RadioItems[2] = {};
    QPushButton* OKBtn = nullptr;      // "Comm port"
    QPushButton* CancelBtn = nullptr;  // "File"

    // Shows the dialog modally with the logic's state and takes the choices
    // back; true for "Comm port".
    bool Execute();

protected:
    void BuildContents() override;

private:
    void syncFromLogic();
    void ComboBox1Change(int index);
};

extern FormVar<TFileCommDlg> FileCommDlg;

} // namespace kvui
