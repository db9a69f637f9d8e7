#pragma once
// "Depth calculation": how the vertical quantity is shown.
#include <QDialog>

#include "terminal/ui/options/radio_group.h"



namespace kvui {

class TdlgDepthType : public QDialog {
public:
    explicit TdlgDepthType(QWidget* owner);
    TRadioGroup* RadioGroup1 = nullptr;
    void FormShow();
    void OKBtnClick();

protected:
    void showEvent(QShowEvent* e) override;
};

extern TdlgDepthType* dlgDepthType;

} // namespace kvui
