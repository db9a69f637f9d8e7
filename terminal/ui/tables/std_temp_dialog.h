#pragma once
// "Set standard temperatures": the 20 standard temperatures in a grid with
// two decimals; OK sorts and stores them. A thin window over
// TStdTempDialogLogic.
#include <QDialog>

#include "terminal/ui/core/tables/std_table_dialogs.h"

class QPushButton;

namespace kvui {

class TStdListGrid;

class TStdTempDialog : public QDialog {
public:
    explicit TStdTempDialog(QWidget* owner);
    // Shows the stored temperatures modally; true when OK stored the new ones.
    bool Execute();

    TStdTempDialogLogic logic;
    TStdListGrid* StringGridTemp = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};

extern TStdTempDialog* StdTempDialog;

} // namespace kvui
