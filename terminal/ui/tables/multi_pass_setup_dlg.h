#pragma once
// "Setup multiple pass standard depth": whether the depth-section table
// shows the averaged passes of a yo-yo profile, down to which depth, and
// over how long a window. The main window fills it and takes its values
// (TMultiPassSetupLogic).

#include "terminal/ui/core/tables/std_table_dialogs.h"
#include "terminal/ui/startup_form.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kvui {

class TdlgMultiPassSetup : public TStartupForm {
public:
    explicit TdlgMultiPassSetup(QWidget* owner);
    ~TdlgMultiPassSetup() override;
    // Shows the current switches modally; on OK they take the dialog's values.
    bool Execute();

    TMultiPassSetupLogic logic;
    QCheckBox* cbDisplay = nullptr;
    QLineEdit* edtMaxDepth = nullptr;
    QLineEdit* edtAvgTime = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void BuildContents() override;
};

extern FormVar<TdlgMultiPassSetup> dlgMultiPassSetup;

} // namespace kvui
