#pragma once
// The geometry and texts of the printouts, free of widgets: the page metrics
// of a printer, the margins raised to its unprintable border and bounded to
// the sheet, and their stored text, the page rectangle for either
// orientation, the height of the series header block, the fitting of
// right-aligned columns to the page width, the names over the multigraph's
// side-by-side axes, and the series lines of the printed measurement list.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kvui {

// What a printer tells about its sheet, measured in portrait.
struct TPageMetrics {
    double PxPerMmX = 1, PxPerMmY = 1;  // resolution
    int PageWidth = 0, PageHeight = 0;  // the printable area in pixels (portrait)
    // The unprintable border of each edge in millimetres.
    double UnprintLeft = 0, UnprintTop = 0, UnprintRight = 0, UnprintBottom = 0;
    // The physical sheet in millimetres.
    double PaperWidthMm = 0, PaperHeightMm = 0;
};

// Page margins in millimetres of the portrait sheet: left, right, top, bottom.
using TMargins = std::array<double, 4>;
enum TMarginEdge { meLeft = 0, meRight = 1, meTop = 2, meBottom = 3 };

// The unprintable border of an edge (millimetres).
double Unprintable(const TPageMetrics& m, int Edge);

// Every margin below the unprintable border of its edge is raised to it, and
// every margin is kept to at most 40 % of the sheet along it, so two opposite
// margins always leave a page between them. True when a margin changed.
bool BoundMargins(TMargins& Margins, const TPageMetrics& m);

// The page rectangle in printer pixels of the current orientation. In
// landscape the sheet is turned: the right margin is at the top of the
// printed page and the left margin at its bottom.
struct TPageRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};
TPageRect PageRectOf(const TMargins& Margins, const TPageMetrics& m, bool Landscape);

// Lines of the series header block above a graph or table: 4; with a start
// position shown 5; with an end position too 6 in landscape, 8 in portrait.
int HeaderBlockLines(bool StartShown, bool EndShown, bool Landscape);

// One step of a margin field of the page-setup dialog (centimetres): a
// number V becomes 0.5 x round((V +- 0.5) / 0.5) (halves to the even one),
// then at least MinCm; a text that is not a number is only raised to MinCm.
// "." or "," is taken as the decimal sign; the result has one decimal.
std::string StepMarginText(const std::string& Text, bool Up, double MinCm);

// The stored text of a margin (millimetres): centimetres with one decimal,
// or, for a margin that holds more (stored so by hand and left untouched in
// Page setup), with as many as it takes to read back as the same margin.
std::string MarginText(double Mm);

// The measurer of texts in the printer font at a point size.
class TTextMeasure {
public:
    virtual ~TTextMeasure() = default;
    virtual void SetPointSize(int Size) = 0;
    virtual int PointSize() const = 0;
    virtual int TextWidth(const std::string& Text) = 0;
};

// Right edges of columns fitted to the page width. The font shrinks one
// point at a time while the columns do not fit (down to 1 point, where they
// overlap); the spare width is spread between the columns, at most 120
// pixels each. Edges are relative to the page's left side.
struct TColumnFit {
    std::vector<int> Edges;
    int Gap = 0;
    int PointSize = 0;
};
// Titles and their minimum widths in digits; List: the list's rule of
// digits + 1 zeros and a letter's width between titles. Each column is also
// as wide as every one of its Texts (the widest values it prints) and, after
// the first, one "0" more, so that no value runs into the column before it.
TColumnFit FitColumns(const std::vector<std::string>& Titles, const std::vector<int>& Digits, bool List,
                      int PageWidth, TTextMeasure& Measure,
                      const std::vector<std::vector<std::string>>& Texts = {});

// Names printed in rows above the side-by-side axes of the multigraph, each
// centred over its axis: Centre in printer pixels, the names of a row in the
// order of their axes from left to right.
struct TRowName {
    std::string Text;
    int Centre = 0;
};
// Where each name goes: its left edge and the width it may take (a name
// wider than that is cut to it).
struct TPlacedName {
    int Left = 0;
    int Width = 0;
};
struct TNameRowsFit {
    int PointSize = 0;
    std::vector<std::vector<TPlacedName>> Rows;  // as the rows given
};
// Every name is centred over its axis, kept between Left and Right, and a
// blank's width clear of the names beside it in its row. While a row does
// not fit the font shrinks one point at a time, down to MinPointSize; what
// still does not fit there is cut to the room between the middles of its
// axis and the axes beside it.
TNameRowsFit FitNameRows(const std::vector<std::vector<TRowName>>& Rows, int Left, int Right, int MinPointSize,
                         TTextMeasure& Measure);

// "Start of meas series no. 2. Date: 05.Mar-24 Time: 13:07:09" (+ " GMT"
// when the series keeps GMT) of series number Series (from 1).
std::string ListSeriesStartLine(int32_t Series);
// "Interval: 2min" / "Interval: 30sec" with integration, air pressure, the
// series salinity and the chart datum as the series has them.
std::string ListSeriesIntervalLine(int32_t Series);
// The position lines of series number Series (from 1), worded as the main
// window's position labels: "Start position: " and "End position: " when the
// series has both, "Position: " when it has a start position only, none
// without one or when positions are not shown (UseGpsPos off).
std::vector<std::string> ListSeriesPositionLines(int32_t Series);
// "dd.Mon-yy" of record bytes; "hh:nn:ss".
std::string PrintDate(int Year, int Month, int Day);

// The print job names.
inline constexpr const char* kJobTable = "KV500 Table";
inline constexpr const char* kJobGraph = "KV500 TChart graph";
inline constexpr const char* kJobList = "KV500 List";
inline constexpr const char* kJobMultigraph = "KV500 Multigraph";

} // namespace kvui
