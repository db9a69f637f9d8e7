#pragma once
// "Page setup": the page margins in centimetres with step buttons, the
// orientation and page split of printed graphs, the printer set-up and a
// preview of the sheet.

#include <array>
#include <string>

#include "terminal/ui/core/print/print_layout.h"
#include "terminal/ui/startup_form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace kvui {

class TMarginDlg : public TStartupForm {
public:
    explicit TMarginDlg(QWidget* owner);

    QCheckBox *chkPortrait = nullptr, *chkSingle = nullptr;
    // Left, right, top, bottom (Tag 1..4).
    std::array<QLabel*, 4> lblEdge{};
    std::array<QLineEdit*, 4> edEdge{};
    std::array<QToolButton*, 4> btnUp{}, btnDown{};
    QWidget* PaintBoxPage = nullptr;

    void FormShow();
    // A step button of edge Tag (1..4).
    void SpinClick(int Tag, bool Up);
    void PortraitClick();
    // Takes each margin whose text the user changed and that holds a number
    // (a margin left as shown keeps its stored value, with any decimals
    // beyond the one shown), and stores the margins and both boxes.
    void OKBtnClick();
    // The size of the sheet in the preview box (portrait: 0.7 x W by W).
    QSize PreviewSize() const;

protected:
    void BuildContents() override;
    void showEvent(QShowEvent* e) override;

private:
    void renewLabels();
    TPageMetrics metrics_;
    std::array<std::string, 4> shown_;  // the margins as FormShow wrote them
};

extern FormVar<TMarginDlg> MarginDlg;

} // namespace kvui
