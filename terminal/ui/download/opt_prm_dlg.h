#pragma once
// "Optional channel parameters": the names of the open set's two optional
// channels (heading, short heading, unit, oxygen sensor or not), stored in
// the set's .INI file on OK.
#include <QDialog>

#include "terminal/ui/core/download/repair_dlg_logic.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace kvui {

class TOptPrmDlg : public QDialog {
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
    void showEvent(QShowEvent* e) override;

private:
    void show();
    void take();
    QComboBox* box(int channel, int list) const;
    bool filling_ = false;
};

extern TOptPrmDlg* OptPrmDlg;

} // namespace kvui
