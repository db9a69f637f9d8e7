#pragma once
// "Adjust measurement values": constant offsets for all records or the
// selection, saved under a new name.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace kvui {

class TdlgOffset : public QDialog {
public:
    explicit TdlgOffset(QWidget* owner);
    QLineEdit *EditSal, *EditCond, *EditTemp, *EditOx, *EditSspeed, *EditPress, *EditOpt1, *EditOpt2;
    QLabel *Label3, *Label2, *Label4, *Label5, *Label8, *lblPress, *LabelOpt1, *LabelOpt2, *lblAuto;
    QRadioButton *rgApplyAll, *rgApplySelected;
    QCheckBox* cbAuto;

    void FormShow();
    void UpdateOffsetControls();
    void cbAutoClick();
    // Reads the offsets, asks for the new name, applies and writes; stays
    // open on a text that is not a number.
    void OKBtnClick();
};

} // namespace kvui
