#pragma once
// "Set minimum depth mask": the depth above which a new selection starts
// and ends.
#include <QDialog>

class QLineEdit;

namespace kvui {

class TdlgSetMinDepthMask : public QDialog {
public:
    explicit TdlgSetMinDepthMask(QWidget* owner);
    QLineEdit* Edit1 = nullptr;
    void FormShow();
    // A number becomes the minimum depth and is stored; other text changes nothing.
    void OKBtnClick();

protected:
    void showEvent(QShowEvent* e) override;
};

extern TdlgSetMinDepthMask* dlgSetMinDepthMask;

} // namespace kvui
