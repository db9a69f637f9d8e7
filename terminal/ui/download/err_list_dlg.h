#pragma once
// "Error list": the read-out's error messages (large gaps, recovered
// values). OK empties the list; until then its lines accumulate.
#include "terminal/ui/startup_form.h"

class QListWidget;
class QPushButton;

namespace kvui {

class TErrListDlg : public TStartupForm {
public:
    explicit TErrListDlg(QWidget* owner);

    QListWidget* ListBox1 = nullptr;
    QPushButton* OKBtn = nullptr;

    // Shows the lines of the error list modally.
    void Execute();
    void OKBtnClick();

protected:
    void BuildContents() override;
    void showEvent(QShowEvent* e) override;
};

extern FormVar<TErrListDlg> ErrListDlg;

} // namespace kvui
