/*
 * Shows series rows whose first columns are read-only and whose edited cells are rewritten by the
 * normalise callback. Fill loads headers and rows and keeps a copy for Shown, while Rows reads
 * back every cell's current text. filling_ marks the grid's own writes, so the itemChanged handler
 * skips them and its own rewrite does not call it again.
 */
#include "terminal/ui/edits/series_grid.h"

#include <QHeaderView>

#include "platform/prompt.h"

using namespace kvdata;

namespace kvui {

TSeriesGrid::TSeriesGrid(QWidget* parent) : QTableWidget(parent)
{
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (filling_ || !normalise)
            return;
        // normalise sees the whole row as it stands after the edit and returns the text the cell
        // keeps.
        const std::string text = normalise(item->row(), item->column(), RowCells(item->row()));
        filling_ = true;
        item->setText(QString::fromStdString(text));
        // The hemisphere follows its degrees: emptied with them.
        for (int c : {6, 9})
            if (c < columnCount() && c != item->column() && this->item(item->row(), c))
                this->item(item->row(), c)
                    ->setText(QString::fromStdString(normalise(item->row(), c, RowCells(item->row()))));
        filling_ = false;
    });
}

void TSeriesGrid::Fill(const std::vector<std::string>& headers, const TGridRows& rows, int editableFrom)
{
    filling_ = true;
    // The rows are kept as given before any item exists, so later edits never change Shown.
    shown_ = rows;
    clear();
    setColumnCount(int(headers.size()));
    setRowCount(int(rows.size()));
    QStringList h;
    for (const auto& s : headers)
        h << QString::fromStdString(s);
    setHorizontalHeaderLabels(h);
    for (int r = 0; r < int(rows.size()); ++r) {
        for (int c = 0; c < int(headers.size()); ++c) {
            // A row shorter than the headers gets empty cells for the rest.
            auto* item = new QTableWidgetItem(QString::fromStdString(c < int(rows[r].size()) ? rows[r][c] : ""));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Columns before editableFrom are read-only; with 4, columns 0 to 3.
            if (c < editableFrom)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            setItem(r, c, item);
        }
    }
    filling_ = false;
}

void TSeriesGrid::CommitEdit()
{
    // Only an open editor is committed; writing its text to the item fires itemChanged and so
    // normalise.
    if (state() != QAbstractItemView::EditingState)
        return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

std::vector<std::string> TSeriesGrid::RowCells(int row) const
{
    std::vector<std::string> cells;
    for (int c = 0; c < columnCount(); ++c)
        cells.push_back(item(row, c) ? item(row, c)->text().toStdString() : std::string());
    return cells;
}

TGridRows TSeriesGrid::Rows() const
{
    TGridRows rows;
    for (int r = 0; r < rowCount(); ++r)
        rows.push_back(RowCells(r));
    return rows;
}

void TSeriesGrid::ShowRefusal(const kvdata::TGridCellError& err)
{
    // err.row counts from 1 like the rows given to normalise, so row 3 selects grid row 2.
    setCurrentCell(err.row - 1, err.col);
    platform::showError(err.message);
    setFocus();
}

} // namespace kvui
