#pragma once
// "Depth calculation": how the vertical quantity is shown.

#include "terminal/ui/options/radio_group.h"
#include "terminal/ui/startup_form.h"



namespace kvui {

class TdlgDepthType : public TStartupForm {
public:
    explicit TdlgDepthType(QWidget* owner);
    TRadioGroup* RadioGroup1 = nullptr;
    void FormShow();
    void OKBtnClick();

protected:
    void BuildContents() override;
    void showEvent(QShowEvent* e) override;
};

extern FormVar<TdlgDepthType> dlgDepthType;

} // namespace kvui
