#pragma once
// The station editor ("Edit station"): a thin window over TDlgEditStnLogic,
// which it keeps between showings.

#include "terminal/ui/core/remote/station_editor.h"
#include "terminal/ui/startup_form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace kvui {

class TDlgEditStn : public TStartupForm {
public:
    explicit TDlgEditStn(QWidget* owner);
    ~TDlgEditStn() override;

    TDlgEditStnLogic logic;

    QLineEdit *edtName = nullptr, *edtFolder = nullptr, *edtPrefix = nullptr, *edtUrl = nullptr, *edtDays = nullptr,
              *edtUser = nullptr, *edtPass = nullptr, *edtInt = nullptr;
    QComboBox* cbType = nullptr;
    QToolButton* LoadBtn = nullptr;
    QLabel* lblPrefix = nullptr;
    QCheckBox *cbFTP = nullptr, *cbInt = nullptr, *cbActive = nullptr;
    QGroupBox* rgRelasjon = nullptr;
    QRadioButton* rgItems[3] = {};
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;

    // Shows the dialog for logic.EditMode / logic.StationIndex; true on OK.
    bool ShowModal();

protected:
    void BuildContents() override;

private:
    void load();
    void store();
    void OKBtnClick();
    bool loading_ = false;
};

extern FormVar<TDlgEditStn> DlgEditStn;

} // namespace kvui
