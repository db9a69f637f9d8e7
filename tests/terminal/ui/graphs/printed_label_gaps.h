#pragma once
// What a reader of a printed T-S diagram holds against its depth labels,
// read from the page rendered back from the PDF file: no label stands
// against an axis line or a tick (where "3" reads "B"), nor so close to
// another label that the two read as one number ("5" and "20" as "520").
//
// The axis lines and their ticks are found on the page itself, apart from
// the program's layout: the left axis is the longest upright run of black
// on the page, the bottom axis the longest level one, and a tick is a run of
// black that leaves its axis line into the plot. The labels' boxes come from
// the printout's layout, put on the page by the axes found: the corner of
// the plot is where the axis lines cross, and one pixel of the layout is
// 1/ChartDpi inch on paper.
#include <QImage>
#include <QRectF>

#include <algorithm>
#include <string>
#include <vector>

namespace tsgaps {

struct TLabel {
    std::string Text;
    QRectF Box;  // in the pixels of the printout's layout
};

struct TLayout {
    QPointF Corner;  // the layout pixel where the axis lines cross (their middles)
    double ChartDpi = 96;
    std::vector<TLabel> Labels;
};

class TPage {
public:
    TPage(const QImage& image, int dpi) : img_(image.convertToFormat(QImage::Format_RGB32)), dpi_(dpi) {}

    // Black ink: the curve, in red, is not.
    bool Black(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= img_.width() || y >= img_.height())
            return false;
        const QRgb p = reinterpret_cast<const QRgb*>(img_.constScanLine(y))[x];
        return qRed(p) < 128 && qGreen(p) < 128 && qBlue(p) < 128;
    }

    // The axis lines and ticks; false when no axes are found.
    bool FindAxes()
    {
        const int w = img_.width(), h = img_.height();
        // The longest upright run, and the columns beside it nearly as long.
        std::vector<int> colRun(w, 0), colEnd(w, 0), rowRun(h, 0), rowEnd(h, 0);
        for (int x = 0; x < w; ++x)
            for (int y = 0, run = 0; y < h; ++y) {
                run = Black(x, y) ? run + 1 : 0;
                if (run > colRun[x])
                    colRun[x] = run, colEnd[x] = y;
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0, run = 0; x < w; ++x) {
                run = Black(x, y) ? run + 1 : 0;
                if (run > rowRun[y])
                    rowRun[y] = run, rowEnd[y] = x;
            }
        const int ax = static_cast<int>(std::max_element(colRun.begin(), colRun.end()) - colRun.begin());
        const int ay = static_cast<int>(std::max_element(rowRun.begin(), rowRun.end()) - rowRun.begin());
        if (colRun[ax] < h / 10 || rowRun[ay] < w / 10)
            return false;
        x0_ = x1_ = ax;
        while (x0_ > 0 && colRun[x0_ - 1] * 10 >= colRun[ax] * 9)
            --x0_;
        while (x1_ + 1 < w && colRun[x1_ + 1] * 10 >= colRun[ax] * 9)
            ++x1_;
        y0_ = y1_ = ay;
        while (y0_ > 0 && rowRun[y0_ - 1] * 10 >= rowRun[ay] * 9)
            --y0_;
        while (y1_ + 1 < h && rowRun[y1_ + 1] * 10 >= rowRun[ay] * 9)
            ++y1_;
        top_ = colEnd[ax] - colRun[ax] + 1;
        right_ = rowEnd[ay];
        ink_.clear();
        for (int y = top_; y <= y1_; ++y)
            for (int x = x0_; x <= x1_; ++x)
                ink_.push_back({x, y});
        for (int x = x0_; x <= right_; ++x)
            for (int y = y0_; y <= y1_; ++y)
                ink_.push_back({x, y});
        // Ticks into the plot: right of the left axis, above the bottom one.
        for (int y = top_; y < y0_; ++y) {
            int x = x1_ + 1;
            while (Black(x, y))
                ++x;
            if (x - x1_ - 1 >= 2)
                for (int t = x1_ + 1; t < x; ++t)
                    ink_.push_back({t, y});
        }
        for (int x = x1_ + 1; x <= right_; ++x) {
            int y = y0_ - 1;
            while (Black(x, y))
                --y;
            if (y0_ - 1 - y >= 2)
                for (int t = y0_ - 1; t > y; --t)
                    ink_.push_back({x, t});
        }
        return true;
    }

    // A layout box on the page.
    QRectF OnPage(const TLayout& l, const QRectF& box) const
    {
        const double k = dpi_ / l.ChartDpi;
        const QPointF corner((x0_ + x1_ + 1) / 2.0, (y0_ + y1_ + 1) / 2.0);
        return QRectF(corner + (box.topLeft() - l.Corner) * k, box.size() * k);
    }

    // The faults of the labels, each one sentence; `gap` is the least room,
    // in layout pixels, between a label's box and an axis, a tick or the
    // ink of another label.
    std::vector<std::string> Faults(const TLayout& l, double gap) const
    {
        std::vector<std::string> faults;
        const double g = gap * dpi_ / l.ChartDpi;
        std::vector<QRectF> boxes;
        for (const TLabel& t : l.Labels)
            boxes.push_back(OnPage(l, t.Box));
        const auto inside = [](const QRectF& r, double x, double y) {
            return x > r.left() && x < r.right() && y > r.top() && y < r.bottom();
        };
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const QRectF& b = boxes[i];
            const QRectF clear = b.adjusted(-g, -g, g, g);
            int own = 0;
            for (int y = static_cast<int>(b.top()); y <= b.bottom(); ++y)
                for (int x = static_cast<int>(b.left()); x <= b.right(); ++x)
                    own += inside(b, x + 0.5, y + 0.5) && Black(x, y);
            if (own == 0)
                faults.push_back("\"" + l.Labels[i].Text + "\" is not printed in its box");
            for (const QPoint& p : ink_)
                if (inside(clear, p.x() + 0.5, p.y() + 0.5)) {
                    faults.push_back("\"" + l.Labels[i].Text + "\" stands against an axis line or a tick");
                    break;
                }
            for (std::size_t j = 0; j < boxes.size(); ++j) {
                if (j == i)
                    continue;
                // The other label's ink: its black pixels well inside its box.
                const QRectF o = boxes[j].adjusted(1, 1, -1, -1);
                bool near = false;
                for (int y = static_cast<int>(o.top()); y <= o.bottom() && !near; ++y)
                    for (int x = static_cast<int>(o.left()); x <= o.right() && !near; ++x)
                        near = inside(o, x + 0.5, y + 0.5) && Black(x, y) && inside(clear, x + 0.5, y + 0.5);
                if (near)
                    faults.push_back("\"" + l.Labels[i].Text + "\" stands as close to \"" + l.Labels[j].Text +
                                     "\" as the digits of one number");
            }
        }
        return faults;
    }

private:
    QImage img_;
    int dpi_;
    int x0_ = 0, x1_ = 0, y0_ = 0, y1_ = 0, top_ = 0, right_ = 0;
    std::vector<QPoint> ink_;
};

} // namespace tsgaps
