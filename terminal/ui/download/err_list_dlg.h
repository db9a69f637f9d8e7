#pragma once
// "Error list": the read-out's error messages (large gaps, recovered
// values). OK empties the list; until then its lines accumulate.
#include <QDialog>

class QListWidget;
class QPushButton;

namespace kvui {

class TErrListDlg : public QDialog {
public:
    explicit TErrListDlg(QWidget* owner);

    QListWidget* ListBox1 = nullptr;
    QPushButton* OKBtn = nullptr;

    // Shows the lines of the error list modally.
    void Execute();
    void OKBtnClick();

protected:
    void showEvent(QShowEvent* e) override;
};

extern TErrListDlg* ErrListDlg;

} // namespace kvui
