#pragma once
// "Scaling parameters": automatic axis ranges from the selection, or the
// user's minimum and maximum for every quantity of the open set.

#include <array>

#include "terminal/ui/core/options/option_logic.h"
#include "terminal/ui/startup_form.h"

class QLabel;
class QLineEdit;
class QRadioButton;

namespace kvui {

class TScaleDialog : public TStartupForm {
public:
    explicit TScaleDialog(QWidget* owner);
    QRadioButton *RadioAuto = nullptr, *RadioManual = nullptr;
    std::array<QLabel*, ScaleRowCount> lblRow{};
    std::array<QLineEdit*, ScaleRowCount> edMin{}, edMax{};

    void FormShow();
    void RadioManualClick();
    void RadioAutoClick();
    void OKBtnClick();
    void CancelBtnClick();
    bool DefaultsShown() const { return defaultsShown_; }

protected:
    void BuildContents() override;
    void showEvent(QShowEvent* e) override;

private:
    // The rows' labels, naming their minimum and maximum fields.
    void nameRows();
    void showValues();
    bool remembered_ = false;
    bool defaultsShown_ = false;
};

extern FormVar<TScaleDialog> ScaleDialog;

} // namespace kvui
