#pragma once
// The table page's paint box (PaintBoxDyp): the standard-temperature,
// standard-depth or depth-section table of the selection, each value
// right-aligned under its column of the table header, from the row the
// table's scroll bar is at.
#include <vector>

#include "terminal/ui/views/list_view.h"

namespace kvui {

class TTablePaintBox : public TRowPaintBox {
public:
    explicit TTablePaintBox(QWidget* parent);

    int TableView = 1;             // 0 standard temperatures, 1 standard depths, 2 depth sections
    int FirstRow = 0;              // the table scroll bar's position
    std::vector<int> ColumnRight;  // right edges of the header's columns

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace kvui
