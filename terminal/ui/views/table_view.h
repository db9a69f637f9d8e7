#pragma once
// The table page's paint box (PaintBoxDyp): the standard-temperature,
// standard-depth or depth-section table of the selection, each value
// right-aligned under its column of the table header, from the row the
// table's scroll bar is at.
#include <QWidget>

#include <functional>
#include <vector>

namespace kvui {

class TTablePaintBox : public QWidget {
public:
    explicit TTablePaintBox(QWidget* parent);

    int TableView = 1;             // 0 standard temperatures, 1 standard depths, 2 depth sections
    int FirstRow = 0;              // the table scroll bar's position
    std::vector<int> ColumnRight;  // right edges of the header's columns
    std::function<void(int delta)> onWheel;

    int RowHeight() const;
    int RowsPerPage() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent* e) override;
};

} // namespace kvui
