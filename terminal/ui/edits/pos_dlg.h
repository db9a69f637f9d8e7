#pragma once
// "Update measurement position": start and end position of each series.
#include "terminal/ui/startup_form.h"

namespace kvui {

class TSeriesGrid;

class TPosDlg : public TStartupForm {
public:
    explicit TPosDlg(QWidget* owner);
    TSeriesGrid* StringGridPos = nullptr;
    void FormShow();
    // Reads every row the user changed (the others keep their positions); a
    // bad cell is named and focused and the dialog stays.
    void OKBtnClick();

protected:
    void BuildContents() override;
};

extern FormVar<TPosDlg> PosDlg;

} // namespace kvui
