#pragma once
// The grid of the standard-depth and standard-temperature dialogs: a
// numbered column and a value column, one row per entry of the list, values
// right-aligned with a blank of margin. An edited cell is handed to the
// dialog's rules and shows what they make of it.
#include <QTableWidget>

#include <functional>
#include <string>
#include <vector>

#include "terminal/ui/startup_form.h"

namespace kvui {

class TStdListGrid : public QTableWidget {
public:
    TStdListGrid(QWidget* parent, const char* valueTitle, int rows);

    // The cells' texts (row 0 is entry 1).
    void SetCells(const std::vector<std::string>& cells);
    // An edited cell: row and text in, the text to show out.
    std::function<std::string(int row, const std::string& text)> onEdited;

private:
    bool filling_ = false;
};

// A dialog of one such list: the grid, OK and Cancel.
class TStdListDialog : public TStartupForm {
public:
    TStdListDialog(QWidget* owner, const char* name, const char* caption, const char* valueTitle, int rows);

    // Shows the cells modally; OK runs `onOk`, then closes. True on OK.
    bool ExecuteWith(const std::vector<std::string>& cells, std::function<void()> onOk);

    TStdListGrid* Grid = nullptr;
    class QPushButton* OKBtn = nullptr;
    class QPushButton* CancelBtn = nullptr;

protected:
    void BuildContents() override;

private:
    const char* valueTitle_;
    int rows_;
    std::function<void()> onOk_;
};

} // namespace kvui
