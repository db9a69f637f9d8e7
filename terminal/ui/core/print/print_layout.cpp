/*
 * Page geometry and printed texts for the printouts. BoundMargins keeps the margins in millimetres
 * within the printer's limits, and PageRectOf turns them into a rectangle in printer pixels for
 * either orientation. FitColumns and FitNameRows measure text through TTextMeasure, shrink its
 * point size one step at a time and leave the measurer at the size they chose. StepMarginText and
 * MarginText handle the margin texts in centimetres, and the series lines read RefTable by series
 * number from 1.
 */
#include "terminal/ui/core/print/print_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "terminal/data/helpers.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"
#include "terminal/ui/core/views/view_texts.h"

using namespace kvdata;

namespace kvui {

namespace {

// std::lround rounds halves away from zero, unlike roundEven below.
int px(double v) { return static_cast<int>(std::lround(v)); }

// Round to the nearest whole number, halves to the even one.
double roundEven(double v)
{
    const double f = std::floor(v);
    const double d = v - f;
    if (d > 0.5)
        return f + 1;
    if (d < 0.5)
        return f;
    // A half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2, because
    // fmod(-3, 2) is -1.
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

// "60° 28.9450' N  105° 18.2840' E"
std::string positionText(double lat, double lon)
{
    std::string a, b;
    DegMinText("NS", a, lat);
    DegMinText("EW", b, lon);
    return a + "  " + b;
}

} // namespace

double Unprintable(const TPageMetrics& m, int Edge)
{
    switch (Edge) {
    case meLeft: return m.UnprintLeft;
    case meRight: return m.UnprintRight;
    case meTop: return m.UnprintTop;
    // Any edge other than left, right or top reads the bottom border.
    default: return m.UnprintBottom;
    }
}

bool BoundMargins(TMargins& Margins, const TPageMetrics& m)
{
    bool changed = false;
    for (int e = 0; e < 4; ++e) {
        double v = std::max(Margins[e], Unprintable(m, e));
        const double along = (e == meLeft || e == meRight) ? m.PaperWidthMm : m.PaperHeightMm;
        // The 40 % cap applies only when the paper size is known, and it wins over the unprintable
        // border. For example, on A4 the left margin stays at or below 84 mm.
        if (along > 0)
            v = std::min(v, 0.4 * along);
        // An exact comparison, so only a value that actually changed is reported.
        if (v != Margins[e]) {
            Margins[e] = v;
            changed = true;
        }
    }
    return changed;
}

TPageRect PageRectOf(const TMargins& M, const TPageMetrics& m, bool Landscape)
{
    TPageRect r;
    if (!Landscape) {
        // Pixels count from the printable area's origin, so the unprintable border is taken off
        // first. For example, a 20 mm margin with 5 mm unprintable at 11.8 px/mm gives 177 px.
        r.Left = px((M[meLeft] - m.UnprintLeft) * m.PxPerMmX);
        r.Right = m.PageWidth - px((M[meRight] - m.UnprintRight) * m.PxPerMmX);
        r.Top = px((M[meTop] - m.UnprintTop) * m.PxPerMmY);
        r.Bottom = m.PageHeight - px((M[meBottom] - m.UnprintBottom) * m.PxPerMmY);
    } else {
        // The turned sheet: its width is the portrait height.
        const int width = m.PageHeight, height = m.PageWidth;
        // The portrait right and left margins run across the portrait x axis, so they still use
        // PxPerMmX even though they become the top and bottom here.
        r.Top = px((M[meRight] - m.UnprintRight) * m.PxPerMmX);
        r.Bottom = height - px((M[meLeft] - m.UnprintLeft) * m.PxPerMmX);
        r.Left = px((M[meTop] - m.UnprintTop) * m.PxPerMmY);
        r.Right = width - px((M[meBottom] - m.UnprintBottom) * m.PxPerMmY);
    }
    // The rectangle is kept at least 1 pixel wide and high even when the margins cross.
    r.Left = std::max(r.Left, 0);
    r.Top = std::max(r.Top, 0);
    r.Right = std::max(r.Right, r.Left + 1);
    r.Bottom = std::max(r.Bottom, r.Top + 1);
    return r;
}

int HeaderBlockLines(bool StartShown, bool EndShown, bool Landscape)
{
    if (!StartShown)
        return 4;
    if (!EndShown)
        return 5;
    return Landscape ? 6 : 8;
}

std::string StepMarginText(const std::string& Text, bool Up, double MinCm)
{
    double v = StrToFloatAny(Text, std::nan(""));
    // One step moves the value by half a centimetre and snaps it to the 0.5 cm grid. For example,
    // "2.3" up gives 2.8 / 0.5 = 5.6, which rounds to 6, so "3.0"; down gives 3.6, which rounds to
    // 4, so "2.0".
    if (!std::isnan(v))
        v = 0.5 * roundEven((v + (Up ? 0.5 : -0.5)) / 0.5);
    else
        v = MinCm;
    return FormatFixed(std::max(v, MinCm), 1);
}

std::string MarginText(double Mm)
{
    // Read back as the settings are read at the start: the text's number x 10.
    const auto readsBack = [Mm](const std::string& text) {
        double cm = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), cm);
        return ec == std::errc() && end == text.data() + text.size() && cm * 10 == Mm;
    };
    // Tries 1 to 17 decimals and takes the first text that parses back so that ten times it equals
    // Mm exactly; for example, 25 mm gives "2.5".
    for (int decimals = 1; decimals <= 17; ++decimals) {
        const std::string text = FormatFixed(Mm / 10, decimals);
        if (readsBack(text))
            return text;
    }
    // No text of centimetres reads back exactly: the nearest one.
    char buf[64];
    // to_chars without a precision writes the shortest text that reads back as the same centimetre
    // value.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, Mm / 10);
    return ec == std::errc() ? std::string(buf, end) : FormatFixed(Mm / 10, 1);
}

TColumnFit FitColumns(const std::vector<std::string>& Titles, const std::vector<int>& Digits, bool List,
                      int PageWidth, TTextMeasure& Measure, const std::vector<std::vector<std::string>>& Texts)
{
    TColumnFit fit;
    const size_t n = Titles.size();
    for (;;) {
        // The digit and letter widths are measured again on each pass, because the point size may
        // have changed.
        const int d = Measure.TextWidth("0");
        const int a = Measure.TextWidth("A");
        fit.Edges.assign(n, 0);
        int e = 0;
        for (size_t i = 0; i < n; ++i) {
            int w = Measure.TextWidth(Titles[i]) + (i > 0 ? a : 0);
            const int digits = i < Digits.size() ? Digits[i] : 0;
            w = std::max(w, (List ? digits + 1 : digits) * d);
            if (i < Texts.size())
                for (const std::string& t : Texts[i])
                    w = std::max(w, Measure.TextWidth(t) + (i > 0 ? d : 0));
            e += w;
            fit.Edges[i] = e;
        }
        // The spare width is split over the n - 1 spaces between columns, with integer division. A
        // negative value means the columns are too wide for the page.
        int gap = n > 1 ? (PageWidth - e) / static_cast<int>(n - 1) : 0;
        // At 1 point the shrinking stops, and the negative gap is clamped to 0, so the columns
        // overlap.
        if (gap < 0 && Measure.PointSize() > 1) {
            Measure.SetPointSize(Measure.PointSize() - 1);
            continue;
        }
        gap = std::clamp(gap, 0, 120);
        // Column k moves right by k gaps. For example, edges 100, 250, 400 on a width of 600 give
        // a gap of 100 and edges 100, 350, 600.
        for (size_t k = 1; k < n; ++k)
            fit.Edges[k] += static_cast<int>(k) * gap;
        fit.Gap = gap;
        fit.PointSize = Measure.PointSize();
        return fit;
    }
}

TNameRowsFit FitNameRows(const std::vector<std::vector<TRowName>>& Rows, int Left, int Right, int MinPointSize,
                         TTextMeasure& Measure)
{
    TNameRowsFit fit;
    const int room = std::max(Right - Left, 0);
    for (;;) {
        const int gap = Measure.TextWidth(" ");
        bool fits = true;
        fit.Rows.assign(Rows.size(), {});
        for (std::size_t r = 0; r < Rows.size(); ++r) {
            for (const TRowName& n : Rows[r]) {
                const int w = Measure.TextWidth(n.Text);
                fits = fits && w <= room;
                // Centred over its axis, but held between Left and Right - w, or at Left when the
                // name is wider than the room.
                const int x = std::clamp(n.Centre - w / 2, Left, std::max(Left, Right - w));
                const std::vector<TPlacedName>& row = fit.Rows[r];
                // A name that starts within a blank's width of the previous placed name in its row
                // makes this size fail.
                if (!row.empty() && x < row.back().Left + row.back().Width + gap)
                    fits = false;
                fit.Rows[r].push_back({x, std::min(w, room)});
            }
        }
        fit.PointSize = Measure.PointSize();
        if (fits)
            return fit;
        // Stops at MinPointSize; a measurer that starts below it is tried once at its own size.
        if (Measure.PointSize() <= MinPointSize)
            break;
        Measure.SetPointSize(Measure.PointSize() - 1);
    }
    // Each name in the room between the middles of its axis and its
    // neighbours', a blank's width kept free between two rooms.
    const int gap = Measure.TextWidth(" ");
    for (std::size_t r = 0; r < Rows.size(); ++r) {
        const std::vector<TRowName>& row = Rows[r];
        for (std::size_t k = 0; k < row.size(); ++k) {
            // Each name's room runs between the midpoints to its neighbours' centres, with half a
            // blank off each side. For example, centres 100 and 300 with a 6-pixel blank give the
            // first name up to 197 and the second from 203.
            const int from = k == 0 ? Left : (row[k - 1].Centre + row[k].Centre + gap + 1) / 2;
            const int to = k + 1 == row.size() ? Right : (row[k].Centre + row[k + 1].Centre - gap) / 2;
            const int width = std::clamp(Measure.TextWidth(row[k].Text), 0, std::max(to - from, 0));
            fit.Rows[r][k] = {std::clamp(row[k].Centre - width / 2, from, std::max(from, to - width)), width};
        }
    }
    return fit;
}

std::string PrintDate(int Year, int Month, int Day)
{
    std::string date, time;
    // Only the date text is used; the time is discarded.
    RecordDateTexts(Year, Month, Day, 0, 0, 0, date, time);
    return date;
}

std::string ListSeriesStartLine(int32_t Series)
{
    if (Series < 1 || Series > RefCount)
        return std::string();
    // RefTable is indexed directly by the series number, which was checked to lie in 1..RefCount.
    const TRefRecord& r = RefTable[Series];
    std::string date, time;
    RecordDateTexts(r.Year, r.Month, r.Day, r.Hour, r.Min, r.Sec, date, time);
    std::string s = "Start of meas series no. " + std::to_string(Series) + ". Date: " + date + " Time: " + time;
    if (r.TimeZone == 0)
        s += " GMT";
    return s;
}

std::vector<std::string> ListSeriesPositionLines(int32_t Series)
{
    // Also bounded by MaxRefCount, and empty when positions are not shown.
    if (!UseGpsPos || Series < 1 || Series > RefCount || Series > MaxRefCount)
        return {};
    const TRefRecord& r = RefTable[Series];
    if (!PositionPresent(r.StartLat, r.StartLon))
        return {};
    if (!PositionPresent(r.EndLat, r.EndLon))
        return {"Position: " + positionText(r.StartLat, r.StartLon)};
    return {"Start position: " + positionText(r.StartLat, r.StartLon),
            "End position: " + positionText(r.EndLat, r.EndLon)};
}

std::string ListSeriesIntervalLine(int32_t Series)
{
    if (Series < 1 || Series > RefCount)
        return std::string();
    const TRefRecord& r = RefTable[Series];
    // Below 60 the interval is given in seconds; otherwise it is given in whole minutes, with the
    // remainder cut off, so 150 gives "2min".
    std::string s = r.Interval < 60 ? "Interval: " + std::to_string(r.Interval) + "sec"
                                    : "Interval: " + std::to_string(r.Interval / 60) + "min";
    // -2 adds nothing, -1 is burst mode, 0 is no integration, and a positive value is printed. Any
    // other negative value also adds nothing.
    switch (r.Integration) {
    case -2: break;
    case -1: s += ", Burst mode"; break;
    case 0: s += ", Integration No"; break;
    default:
        if (r.Integration > 0)
            s += ", Integration: " + std::to_string(r.Integration);
    }
    if (HasAirPressure())
        s += ", AP" + FormatFixed(r.AirPress / 0.7500616, 2);
    if (!HasSalOrCond) {
        // A missing series salinity is printed as 35.
        const double sal = IsMissing(r.SeriesSal) ? 35.0 : r.SeriesSal;
        const TParamDescriptor& d = ParamDescriptors[piSalinity];
        s += ", Salinity: " + FormatFixed(sal, d.Decimals) + d.UnitText;
        // The chart datum is printed only with the series salinity, that is, only when the set has
        // neither a salinity nor a conductivity sensor.
        if (r.ChartDatum != 0)
            s += ", Chart Datum: " + FormatFixed(r.ChartDatum, 3) + " dbar";
    }
    return s;
}

} // namespace kvui
