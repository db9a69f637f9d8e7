#pragma once
// "Set standard depths": the 33 standard depths in a grid; OK sorts and
// stores them. A thin window over TDypDialogLogic.
#include <QDialog>

#include "terminal/ui/core/tables/std_table_dialogs.h"

class QPushButton;

namespace kvui {

class TStdListGrid;

class TDypDialog : public QDialog {
public:
    explicit TDypDialog(QWidget* owner);
    // Shows the stored depths modally; true when OK stored the new ones.
    bool Execute();

    TDypDialogLogic logic;
    TStdListGrid* StringGridDyp = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};

extern TDypDialog* DypDialog;

} // namespace kvui
