#pragma once
// "Oxygen unit": the unit of the oxygen concentration.

#include "terminal/ui/options/radio_group.h"
#include "terminal/ui/startup_form.h"



namespace kvui {

class TdlgOxUnit : public TStartupForm {
public:
    explicit TdlgOxUnit(QWidget* owner);
    TRadioGroup* RadioGroup1 = nullptr;  // "mg/l", "ml/l", "µmol/l", "µmol/kg"
    void FormShow();
    void OKBtnClick();

protected:
    void BuildContents() override;
    void showEvent(QShowEvent* e) override;
};

extern FormVar<TdlgOxUnit> dlgOxUnit;

} // namespace kvui
