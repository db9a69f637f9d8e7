#pragma once
// The grid of the standard-depth and standard-temperature dialogs: a
// numbered column and a value column, one row per entry of the list, values
// right-aligned with a blank of margin. An edited cell is handed to the
// dialog's rules and shows what they make of it.
#include <QTableWidget>

#include <functional>
#include <string>
#include <vector>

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

} // namespace kvui
