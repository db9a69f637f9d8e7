#pragma once
// "Oxygen unit": the unit of the oxygen concentration.
#include <QDialog>

#include "terminal/ui/options/radio_group.h"



namespace kvui {

class TdlgOxUnit : public QDialog {
public:
    explicit TdlgOxUnit(QWidget* owner);
    TRadioGroup* RadioGroup1 = nullptr;  // "mg/l", "ml/l", "µmol/l", "µmol/kg"
    void FormShow();
    void OKBtnClick();

protected:
    void showEvent(QShowEvent* e) override;
};

extern TdlgOxUnit* dlgOxUnit;

} // namespace kvui
