#pragma once
// "Optional channel parameters": the names of the open set's two optional
// channels (heading, short heading, unit, oxygen sensor or not), stored in
// the set's .INI file on OK.

#include "terminal/ui/core/download/repair_dlg_logic.h"
#include "terminal/ui/startup_form.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace kvui {

class TOptPrmDlg : public TStartupForm {
public:
    explicit TOptPrmDlg(QWidget* owner);

    TOptPrmLogic logic;
    // Channel 1: ComboBox1 long, ComboBox3 short, ComboBox2 unit, CheckBox1;
    // channel 2: ComboBox4, ComboBox6, ComboBox5, CheckBox2.
    QComboBox *ComboBox1 = nullptr, *ComboBox2 = nullptr, *ComboBox3 = nullptr, *ComboBox4 = nullptr,
              *ComboBox5 = nullptr, *ComboBox6 = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;

    void OKBtnClick();

protected:
    void BuildContents() override;
    void showEvent(QShowEvent* e) override;

private:
    void show();
    void take();
    QComboBox* box(int channel, int list) const;
    bool filling_ = false;
};

extern FormVar<TOptPrmDlg> OptPrmDlg;

} // namespace kvui
