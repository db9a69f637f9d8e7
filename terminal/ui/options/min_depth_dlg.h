#pragma once
// "Set minimum depth mask": the depth above which a new selection starts
// and ends.
#include "terminal/ui/startup_form.h"

class QLineEdit;

namespace kvui {

class TdlgSetMinDepthMask : public TStartupForm {
public:
    explicit TdlgSetMinDepthMask(QWidget* owner);
    QLineEdit* Edit1 = nullptr;
    void FormShow();
    // A number becomes the minimum depth and is stored; other text changes nothing.
    void OKBtnClick();

protected:
    void BuildContents() override;
    void showEvent(QShowEvent* e) override;
};

extern FormVar<TdlgSetMinDepthMask> dlgSetMinDepthMask;

} // namespace kvui
