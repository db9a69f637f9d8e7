#pragma once
// "Set minimum depth mask": the depth above which a new selection starts
// and ends.
#include <string>

#include "terminal/ui/startup_form.h"

class QLineEdit;

namespace kvui {

class TdlgSetMinDepthMask : public TStartupForm {
public:
    explicit TdlgSetMinDepthMask(QWidget* owner);
    QLineEdit* Edit1 = nullptr;
    void FormShow();
    // A number typed over the shown depth becomes the minimum depth and is
    // stored; the shown text left as it was (it has one decimal only) or
    // other text changes nothing.
    void OKBtnClick();

protected:
    void BuildContents() override;
    void showEvent(QShowEvent* e) override;

private:
    std::string shown_;  // the depth as FormShow showed it
};

extern FormVar<TdlgSetMinDepthMask> dlgSetMinDepthMask;

} // namespace kvui
