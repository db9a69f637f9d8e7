#pragma once
// "Change standard depth sections": where sections 2 and 3 start, the
// increments of all three, and whether sections 2 and 3 are used. A thin
// window over TConfigSectionsLogic.

#include "terminal/ui/core/tables/std_table_dialogs.h"
#include "terminal/ui/startup_form.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kvui {

class TConfigSectionsDlg : public TStartupForm {
public:
    explicit TConfigSectionsDlg(QWidget* owner);
    ~TConfigSectionsDlg() override;
    // Shows the stored sections modally; true when OK stored new ones.
    bool Execute();

    TConfigSectionsLogic logic;
    QLineEdit* EditMin1 = nullptr;  // section 1 starts at the surface (read-only)
    QLineEdit* Fields[TConfigSectionsLogic::FieldCount] = {};
    QCheckBox *cbActive1 = nullptr, *cbActive2 = nullptr, *cbActive3 = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // Leaving a field: false when its text was refused (the field keeps the focus).
    bool FieldLeft(TConfigSectionsLogic::TField field);
    void OKBtnClick();

protected:
    void BuildContents() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void showLogic();
    bool checking_ = false;
};

extern FormVar<TConfigSectionsDlg> ConfigSectionsDlg;

} // namespace kvui
