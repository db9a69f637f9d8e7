#pragma once
// What a reader of a T-S diagram's standard-depth labels holds against them,
// checked from the drawn geometry alone: no label covers another label, a
// marker's line or the curve, each label stands at the end of its marker's
// line, and on each side of the curve the labels read in depth order.
//
// The checks are written here apart from the program's own placement: a
// line covers a text when a point of it, taken every tenth of a pixel, lies
// inside the text's box by more than a twentieth of a pixel.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace tslabels {

struct TBox {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct TSeg {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};

struct TPoint {
    double X = 0, Y = 0;
};

// One standard-depth marker as drawn: its point on the curve, the curve's
// direction there (from the point before to the point after), its line from
// the point outwards and, when it has one, its text's box.
struct TMarker {
    std::string Label;
    TPoint At;
    TPoint Along;
    TSeg Line;
    std::optional<TBox> Text;
};

inline bool inside(const TBox& b, double x, double y)
{
    const double m = 0.05;
    return x > b.Left + m && x < b.Right - m && y > b.Top + m && y < b.Bottom - m;
}

inline bool lineCovered(const TSeg& s, const TBox& b)
{
    const double length = std::hypot(s.X2 - s.X1, s.Y2 - s.Y1);
    const int steps = std::max(1, static_cast<int>(std::ceil(length / 0.1)));
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        if (inside(b, s.X1 + t * (s.X2 - s.X1), s.Y1 + t * (s.Y2 - s.Y1)))
            return true;
    }
    return false;
}

inline bool boxesCover(const TBox& a, const TBox& b)
{
    return std::min(a.Right, b.Right) - std::max(a.Left, b.Left) > 0.05 &&
           std::min(a.Bottom, b.Bottom) - std::max(a.Top, b.Top) > 0.05;
}

inline TPoint middle(const TBox& b) { return {(b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2}; }

// The side of the curve a text is on: +1 or -1 by the turn from the curve's
// direction to the text.
inline int sideOf(const TMarker& m)
{
    const TPoint c = middle(*m.Text);
    return m.Along.X * (c.Y - m.At.Y) - m.Along.Y * (c.X - m.At.X) >= 0 ? 1 : -1;
}

// The faults of the markers given in depth order (shallow to deep) over the
// curve (its points in drawing order; only its part inside Plot is drawn),
// each as one sentence naming the labels; none when all is well.
inline std::vector<std::string> labelFaults(const std::vector<TMarker>& markers, const std::vector<TPoint>& curve,
                                            const TBox& plot)
{
    std::vector<std::string> faults;
    for (std::size_t k = 0; k < markers.size(); ++k) {
        const TMarker& m = markers[k];
        if (!m.Text)
            continue;
        const TBox& b = *m.Text;
        // Its line ends on a corner of its text.
        bool corner = false;
        for (const double x : {b.Left, b.Right})
            for (const double y : {b.Top, b.Bottom})
                corner = corner || std::hypot(m.Line.X2 - x, m.Line.Y2 - y) < 0.5;
        if (!corner)
            faults.push_back("\"" + m.Label + "\" does not stand at the end of its line");
        for (std::size_t j = 0; j < markers.size(); ++j) {
            if (j == k)
                continue;
            if (j > k && markers[j].Text && boxesCover(b, *markers[j].Text))
                faults.push_back("\"" + m.Label + "\" covers \"" + markers[j].Label + "\"");
            if (lineCovered(markers[j].Line, b))
                faults.push_back("\"" + m.Label + "\" covers the line of " + markers[j].Label);
        }
        // The part of the text over the plot, against every segment of the curve near it.
        const TBox over{std::max(b.Left, plot.Left), std::max(b.Top, plot.Top), std::min(b.Right, plot.Right),
                        std::min(b.Bottom, plot.Bottom)};
        if (over.Left < over.Right && over.Top < over.Bottom) {
            for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
                const TPoint p = curve[i], q = curve[i + 1];
                if (std::max(p.X, q.X) < over.Left || std::min(p.X, q.X) > over.Right ||
                    std::max(p.Y, q.Y) < over.Top || std::min(p.Y, q.Y) > over.Bottom)
                    continue;
                if (lineCovered({p.X, p.Y, q.X, q.Y}, over)) {
                    faults.push_back("\"" + m.Label + "\" covers the curve");
                    break;
                }
            }
        }
    }
    // On each side, from one label to the next one deeper, the texts move on
    // the way their markers do along the curve.
    for (const int side : {1, -1}) {
        const TMarker* last = nullptr;
        for (const TMarker& m : markers) {
            if (!m.Text || sideOf(m) != side)
                continue;
            if (last) {
                const TPoint a = middle(*last->Text), b = middle(*m.Text);
                const double way = (b.X - a.X) * (m.At.X - last->At.X) + (b.Y - a.Y) * (m.At.Y - last->At.Y);
                if (!(way > 0))
                    faults.push_back("\"" + m.Label + "\" reads before \"" + last->Label + "\"");
            }
            last = &m;
        }
    }
    return faults;
}

// The faults as one text for a test's message.
inline std::string faultText(const std::vector<std::string>& faults)
{
    std::string s;
    for (const std::string& f : faults)
        s += f + "\n";
    return s;
}

} // namespace tslabels
