#pragma once
// "Turbidity unit": FTU or NTU.

#include "terminal/ui/options/radio_group.h"
#include "terminal/ui/startup_form.h"



namespace kvui {

class TdlgTurbUnit : public TStartupForm {
public:
    explicit TdlgTurbUnit(QWidget* owner);
    TRadioGroup* RadioGroup1 = nullptr;  // "FTU", "NTU"
    void FormShow();
    void OKBtnClick();

protected:
    void BuildContents() override;
    void showEvent(QShowEvent* e) override;
};

extern FormVar<TdlgTurbUnit> dlgTurbUnit;

} // namespace kvui
