#pragma once
// "Update measurement position": start and end position of each series.
#include <QDialog>

namespace kvui {

class TSeriesGrid;

class TPosDlg : public QDialog {
public:
    explicit TPosDlg(QWidget* owner);
    TSeriesGrid* StringGridPos = nullptr;
    void FormShow();
    // Reads every row; a bad cell is named and focused and the dialog stays.
    void OKBtnClick();
};

extern TPosDlg* PosDlg;

} // namespace kvui
