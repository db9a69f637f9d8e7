#pragma once
// "Split measurement file": input set, split series and the two output sets.

#include <string>

#include "terminal/ui/startup_form.h"

class QLineEdit;
class QPushButton;
class QToolButton;

namespace kvui {

class TSplitFileDlg : public TStartupForm {
public:
    explicit TSplitFileDlg(QWidget* owner);
    QLineEdit *EditInFile, *EditFile1, *EditFile2, *EditSer;
    QPushButton *LoadBtn, *SelBtn;
    QToolButton *SpeedButton1, *SpeedButton2;
    std::string InFile, File1, File2;

    void FormShow();
    void LoadBtnClick();
    void SelBtnClick();
    void SpeedButtonClick(int tag);
    void OKBtnClick();

protected:
    void BuildContents() override;
};

extern FormVar<TSplitFileDlg> SplitFileDlg;

// The selection dialog as the split asks for a series: its range spinners
// and check boxes off, its caption "Split at series number". True on OK.
bool SelectSplitSeries();

} // namespace kvui
