#pragma once
// The string grid of the per-series dialogs: a header row, right-aligned
// cells, the series number column fixed; an edited cell is put in its
// accepted form by the dialog's normaliser once the edit ends.
#include <QTableWidget>

#include <functional>

#include "terminal/data/edits/series_edits.h"

namespace kvui {

class TSeriesGrid : public QTableWidget {
public:
    explicit TSeriesGrid(QWidget* parent);
    // Fills the grid; `editableFrom` is the first column the user may edit.
    void Fill(const std::vector<std::string>& headers, const kvdata::TGridRows& rows, int editableFrom);
    kvdata::TGridRows Rows() const;
    // The rows as Fill showed them: what the user changed differs from these.
    const kvdata::TGridRows& Shown() const { return shown_; }
    // Takes the text of a cell being edited into its cell (normalised) and
    // ends the edit: what the user typed counts, also when Return closes the
    // dialog before the editor has handed its text over.
    void CommitEdit();
    std::vector<std::string> RowCells(int row) const;  // row 0-based, without the header
    // Says why OK refused a cell ("Error in latitude in line 3"), the cell
    // made current and the grid given the focus for its correction.
    void ShowRefusal(const kvdata::TGridCellError& err);
    // Called with (row 0-based, column, the row's texts); its result replaces the cell.
    std::function<std::string(int, int, const std::vector<std::string>&)> normalise;

private:
    bool filling_ = false;
    kvdata::TGridRows shown_;
};

} // namespace kvui
