#pragma once
// The grid of a calibration point table: two columns of values under their
// headings, the row numbers at the left. It passes typing, cell changes,
// leaving the grid, the Enter key and row drags on to its page, which
// commits the cells by its rules, and shows the table as the page left it.
#include <QTableWidget>

#include <functional>

class TRawPage;

namespace kvui {

class TPointGrid : public QTableWidget {
public:
    TPointGrid(TRawPage& page, QWidget* parent);
    ~TPointGrid() override;

    // Rows and texts as the page's table holds them.
    void Reload();
    // After every change the page made (commits, fits, rows).
    std::function<void()> Changed;

protected:
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    void changed();
    bool inside(const QWidget* w) const;

    TRawPage& page_;
    bool loading_ = false;
};

} // namespace kvui
