#pragma once
// "Turbidity unit": FTU or NTU.
#include <QDialog>

#include "terminal/ui/options/radio_group.h"



namespace kvui {

class TdlgTurbUnit : public QDialog {
public:
    explicit TdlgTurbUnit(QWidget* owner);
    TRadioGroup* RadioGroup1 = nullptr;  // "FTU", "NTU"
    void FormShow();
    void OKBtnClick();

protected:
    void showEvent(QShowEvent* e) override;
};

extern TdlgTurbUnit* dlgTurbUnit;

} // namespace kvui
