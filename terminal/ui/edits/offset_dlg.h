#pragma once
// "Adjust measurement values": constant offsets for all records or the
// selection, saved under a new name.
#include "terminal/ui/startup_form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace kvui {

class TdlgOffset : public TStartupForm {
public:
    explicit TdlgOffset(QWidget* owner);
    QLineEdit *EditSal = nullptr, *EditCond = nullptr, *EditTemp = nullptr, *EditOx = nullptr,
              *EditSspeed = nullptr, *EditPress = nullptr, *EditOpt1 = nullptr, *EditOpt2 = nullptr;
    QLabel *Label3 = nullptr, *Label2 = nullptr, *Label4 = nullptr, *Label5 = nullptr, *Label8 = nullptr,
           *lblPress = nullptr, *LabelOpt1 = nullptr, *LabelOpt2 = nullptr, *lblAuto = nullptr;
    QRadioButton *rgApplyAll = nullptr, *rgApplySelected = nullptr;
    QCheckBox* cbAuto = nullptr;

    // The choices of a form just created: "Selected measurements", auto
    // adjust off. The command starts every opening from them, so nothing of
    // an earlier use carries over to the next.
    void FormCreate();
    void FormShow();
    void UpdateOffsetControls();
    void cbAutoClick();
    // Reads the offsets, asks for the new name, applies and writes; stays
    // open on a text that is not a number.
    void OKBtnClick();

protected:
    void BuildContents() override;
};

// The one instance, created with the other start-up forms.
extern FormVar<TdlgOffset> dlgOffset;

} // namespace kvui
