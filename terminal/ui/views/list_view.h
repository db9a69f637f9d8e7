#pragma once
// The measurement list's paint boxes: the rows of the open set from a top
// row down as far as they fit (PaintBoxLst), and the average line of the
// selection under them (PaintBoxAvg). Both draw the texts of list_rows.h in
// the columns the main window laid out; they format nothing themselves.
#include <QWidget>

#include <functional>
#include <vector>

namespace kvui {

// Where the list's columns are: the right edge of each column, in pixels
// from the list's left edge, and how far the list is scrolled sideways.
struct ListColumns {
    std::vector<int> Right;
    int Offset = 0;
};

// A sunken frame filled with the box's colour, as both boxes and the table
// page draw it.
void DrawSunkenFrame(QWidget& box, class QPainter& p);

// A paint box of text rows inside a margin, scrolled by its owner.
class TRowPaintBox : public QWidget {
public:
    explicit TRowPaintBox(QWidget* parent);

    std::function<void(int delta)> onWheel;  // the mouse wheel goes to the owner's scroll bar

    // Height of a row (the text height of "Hy") and the rows of a page.
    int RowHeight() const;
    int RowsPerPage() const;

protected:
    void wheelEvent(QWheelEvent* e) override;
};

class TListPaintBox : public TRowPaintBox {
public:
    explicit TListPaintBox(QWidget* parent);

    ListColumns Columns;
    int TopRow = 0;             // store index of the first row to paint
    bool OnlySelected = false;  // "Only selected series"
    int FirstShownRow = 0;      // the top row last painted

protected:
    void paintEvent(QPaintEvent*) override;
};

class TAvgPaintBox : public QWidget {
public:
    explicit TAvgPaintBox(QWidget* parent);
    ListColumns Columns;

protected:
    void paintEvent(QPaintEvent*) override;
};

// Draws Text right-aligned so that it ends at x (a position's hemisphere
// letter stands in a column of its own, one "N" wide, at the edge).
void DrawCell(class QPainter& p, int x, int baseline, const QString& Text, bool Position);

} // namespace kvui
