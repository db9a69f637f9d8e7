#include "terminal/ui/print/main_print.h"

#include <QAction>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QStackedWidget>
#include <QStringList>
#include <QToolButton>

#include <algorithm>
#include <array>

#include "platform/prompt.h"
#include "platform/text.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"
#include "terminal/data/std_tables.h"
#include "terminal/ui/core/views/list_rows.h"
#include "terminal/ui/core/views/table_rows.h"
#include "terminal/ui/core/views/view_texts.h"
#include "terminal/ui/graphs/chart_qr.h"
#include "terminal/ui/graphs/multigraph.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/print/layout_printer.h"
#include "terminal/ui/print/margin_dlg.h"
#include "terminal/ui/print/print_canvas.h"

using namespace kvdata;

namespace kvui {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

bool printing = false;  // a job is running

bool runPrintDialog(QPrinter& printer, bool selection, bool* selectionOnly, bool pages)
{
    QPrintDialog dlg(&printer);
    // Beside the installed printers the dialog offers a PDF file (Qt's own
    // output), so a page can be printed where no printer is installed. The
    // range of pages chosen is printed by the printout itself (every
    // printout is laid out page by page), so it holds for a PDF file too.
    QAbstractPrintDialog::PrintDialogOptions opts = QAbstractPrintDialog::PrintToFile |
                                                    QAbstractPrintDialog::PrintShowPageSize;
    if (pages)
        opts |= QAbstractPrintDialog::PrintPageRange;
    if (selection)
        opts |= QAbstractPrintDialog::PrintSelection;
    dlg.setOptions(opts);
    if (!pages) {
        // A printout of one sheet: Qt's own dialog shows its page range
        // whatever the options say, so the range can name that sheet only,
        // and its choice is switched off where the dialog has one.
        // The dialog sets its widgets up as it is shown: the choice goes
        // off once it is up.
        dlg.setMinMax(1, 1);
        QMetaObject::invokeMethod(
            &dlg,
            [&dlg] {
                if (auto* range = dlg.findChild<QWidget*>("printRange"))
                    range->setEnabled(false);
            },
            Qt::QueuedConnection);
    }
    // Every job starts with all its pages: a range chosen for the last one
    // would leave a shorter printout blank.
    printer.setPrintRange(QPrinter::AllPages);
    printer.setPageRanges(QPageRanges());
    if (dlg.exec() != QDialog::Accepted)
        return false;
    if (selectionOnly)
        *selectionOnly = selection && dlg.printRange() == QAbstractPrintDialog::Selection;
    return true;
}

// The printer font: the main window's font, plain, at a point size.
QFont printerFont(const QFont& base, int size)
{
    QFont f = base;
    f.setBold(false);
    f.setItalic(false);
    f.setUnderline(false);
    f.setPointSize(size);
    return f;
}

class QtMeasure : public TTextMeasure {
public:
    QtMeasure(QPainter& p, QFont f) : p_(p), font_(std::move(f)) { p_.setFont(font_); }
    void SetPointSize(int size) override
    {
        font_.setPointSize(size);
        p_.setFont(font_);
    }
    int PointSize() const override { return font_.pointSize(); }
    int TextWidth(const std::string& t) override { return p_.fontMetrics().horizontalAdvance(qs(t)); }

private:
    QPainter& p_;
    QFont font_;
};

// The widest position text, for the columns of the header block.
const QString kPositionSample = QString::fromUtf8("Start position: 60° 28.9450' N  105° 18.2840' E");

bool landscape(QPrinter& printer) { return printer.pageLayout().orientation() == QPageLayout::Landscape; }

TPageRect pageRect(TForm1& f, QPrinter& printer)
{
    const TPageMetrics m = MeasurePage(printer, f.core.Settings.Margins);
    return PageRectOf(f.core.Settings.Margins, m, landscape(printer));
}

bool startShown() { return HasStartPos && UseGpsPos; }

// The tab positions of position texts.
std::array<int, 4> positionTabs(const TPrintCanvas& c)
{
    return {c.Width(QString::fromUtf8("Start position: 60°")), c.Width(QString::fromUtf8("Start position: 60° 28.9450'")),
            c.Width(QString::fromUtf8("Start position: 60° 28.9450' N  105°")),
            c.Width(QString::fromUtf8("Start position: 60° 28.9450' N  105° 18.2840'"))};
}

// The parts of "Start position: 60° 28.9450' N  105° 18.2840' E": the
// ends of the caption, of both degrees and of both minutes; false when the
// text is not of that form.
struct PositionParts {
    int colon, d1, m1, d2, m2;
};
bool splitPosition(const QString& s, PositionParts& a)
{
    const QString deg = QString::fromUtf8("°");
    a.colon = s.indexOf(':');
    a.d1 = s.indexOf(deg, a.colon + 1);
    a.m1 = a.d1 < 0 ? -1 : s.indexOf('\'', a.d1 + 1);
    a.d2 = a.m1 < 0 ? -1 : s.indexOf(deg, a.m1 + 4);
    a.m2 = a.d2 < 0 ? -1 : s.indexOf('\'', a.d2 + 1);
    return a.colon >= 0 && a.d1 >= 0 && a.m1 >= 0 && a.d2 >= 0 && a.m2 >= 0;
}

// A position with degrees and minutes right-aligned to the tabs, so the
// lines stand in columns; as plain text, shortened where needed, when the
// columns would pass the limit or run into the caption.
void printPositionAligned(TPrintCanvas& c, int x, int y, const QString& s, int limit)
{
    const std::array<int, 4> tab = positionTabs(c);
    PositionParts a;
    if (!splitPosition(s, a) || x + tab[3] + c.Width(s.mid(a.m2 + 1)) > limit ||
        c.Width(s.left(a.colon + 1) + " ") + c.Width(s.mid(a.colon + 1, a.d1 - a.colon).trimmed()) > tab[0]) {
        c.Text(x, y, s, limit);
        return;
    }
    c.Text(x, y, s.left(a.colon + 1));
    c.RightText(x + tab[0], y, s.mid(a.colon + 1, a.d1 - a.colon).trimmed());
    c.RightText(x + tab[1], y, s.mid(a.d1 + 1, a.m1 - a.d1).trimmed());
    c.Text(x + tab[1], y, s.mid(a.m1 + 1, 3));
    c.RightText(x + tab[2], y, s.mid(a.m1 + 4, a.d2 - a.m1 - 3).trimmed());
    c.RightText(x + tab[3], y, s.mid(a.d2 + 1, a.m2 - a.d2).trimmed());
    c.Text(x + tab[3], y, s.mid(a.m2 + 1));
}

// The parts of the second mid position, in decimal degrees: the end of its
// caption, the first decimal point, the text after the first value and the
// decimal point in it; false when the text is not of that form.
struct MidParts {
    int colon, dot, dot2;
    QString rest;
};
bool splitMidPosition(const QString& s, MidParts& m)
{
    m.colon = s.indexOf(':');
    m.dot = s.indexOf('.', m.colon + 1);
    m.rest = m.dot < 0 ? QString() : s.mid(m.dot + 10).trimmed();
    m.dot2 = m.rest.indexOf('.');
    return m.colon >= 0 && m.dot >= 0 && m.dot2 >= 0;
}

// The second mid position: the integer degrees right-aligned before the
// degree columns, the decimals after them; as plain text, shortened where
// needed, when that would pass the limit.
void printMidPosition(TPrintCanvas& c, int x, int y, const QString& s, int limit)
{
    const std::array<int, 4> tab = positionTabs(c);
    const int degW = c.Width(QString::fromUtf8("°"));
    MidParts m;
    if (!splitMidPosition(s, m) || x + tab[2] - degW + c.Width(m.rest.mid(m.dot2)) > limit ||
        x + tab[0] - degW + c.Width(s.mid(m.dot, 10)) > x + tab[2] - degW - c.Width(m.rest.left(m.dot2)) ||
        c.Width(s.left(m.colon + 1) + " ") + c.Width(s.mid(m.colon + 1, m.dot - m.colon - 1).trimmed()) >
            tab[0] - degW) {
        c.Text(x, y, s, limit);
        return;
    }
    c.Text(x, y, s.left(m.colon + 1));
    c.RightText(x + tab[0] - degW, y, s.mid(m.colon + 1, m.dot - m.colon - 1).trimmed());
    c.Text(x + tab[0] - degW, y, s.mid(m.dot, 10));
    c.RightText(x + tab[2] - degW, y, m.rest.left(m.dot2));
    c.Text(x + tab[2] - degW, y, m.rest.mid(m.dot2));
}

// The width a position text takes printed in columns.
int alignedWidth(const TPrintCanvas& c, const QString& s)
{
    PositionParts a;
    return splitPosition(s, a) ? std::max(c.Width(s), positionTabs(c)[3] + c.Width(s.mid(a.m2 + 1))) : c.Width(s);
}
int midWidth(const TPrintCanvas& c, const QString& s)
{
    MidParts m;
    if (!splitMidPosition(s, m))
        return c.Width(s);
    return std::max(c.Width(s), positionTabs(c)[2] - c.Width(QString::fromUtf8("°")) + c.Width(m.rest.mid(m.dot2)));
}

// The room the page number takes at the right of a page's first line.
int pageNumberRoom(const TPrintCanvas& c) { return c.Width("Page 0000") + c.Width("00"); }

// The period line "Data displayed from: ... (No. n)   To: ... (No: m)" cut
// before its "To:" where it is wider than the page: the two halves, and how
// far the second stands in so that the two times stand one under the other.
struct PeriodLines {
    QString first, second;
    int indent = 0;
};
PeriodLines periodLines(const TPrintCanvas& c, const QString& s)
{
    const int cut = s.indexOf("   To: ");
    if (cut < 0)
        return {s, QString(), 0};
    PeriodLines l{s.left(cut), s.mid(cut + 3), 0};
    const int colon = l.first.indexOf(": ");
    l.indent = colon < 0 ? 0 : std::max(0, c.Width(l.first.left(colon + 2)) - c.Width("To: "));
    return l;
}

// The period line; where it is wider than the page, its "To:" part goes on
// the next line (the block keeps that line free).
void printPeriod(TPrintCanvas& c, int x, int y, const QString& s, int right)
{
    if (x + c.Width(s) <= right) {
        c.Text(x, y, s, right);
        return;
    }
    const PeriodLines l = periodLines(c, s);
    c.Text(x, y, l.first, right);
    c.Text(x + l.indent, y + c.LineHeight(), l.second, right);
}

// The file-name label at most Width wide: the name shortened in its middle,
// the caption and the extension kept.
QString fittedFileName(const TPrintCanvas& c, const QString& label, int width)
{
    if (c.Width(label) <= width)
        return label;
    const int colon = label.indexOf(": ");
    const int dot = label.lastIndexOf('.');
    if (colon < 0 || dot <= colon + 2)
        return c.Fitted(label, width);
    const QString head = label.left(colon + 2), tail = label.mid(dot);
    const QString name = label.mid(colon + 2, dot - colon - 2);
    const int room = width - c.Width(head + tail);
    return room < c.Width(name.left(3)) ? c.Fitted(label, width) : head + c.Fitted(name, room) + tail;
}

// The series header block; returns its height. Numbered: the page's number
// at the right of its first line. The second column starts clear of the
// first column's texts and far enough left for its widest text to end on
// the page. Where the page is too narrow for that, or for the position
// columns or a half of the period line, the block is printed a point smaller
// at a time (down to 6 points); a file name too long for the room left is
// shortened in its middle.
int printSeriesHeader(TForm1& f, TPrintCanvas& c, const TPageRect& page, bool land, bool numbered = false)
{
    QPainter& p = c.Painter();
    const QFont font = p.font();
    const int x0 = page.Left;
    const bool endValid = startShown() && !f.LabelEndPos->text().isEmpty();
    const bool midRight = endValid && land;  // the mid positions in the second column
    const QString name = f.LabelFileName->text();
    const QString interval = f.LabelIntvT->text();
    const QString ref = f.LabelRefNum->text();
    const QString startPos = f.LabelStartPos->text(), endPos = f.LabelEndPos->text();
    const QString midPos = f.LabelMidPos->text(), midPos2 = f.LabelMidPos2->text();
    int gap = 0, pageRoom = 0, least = 0, second = 0;
    for (;;) {
        gap = c.Width("00");
        // The page number's room, the same on every page.
        pageRoom = numbered ? pageNumberRoom(c) : 0;
        least = x0 + (midRight ? c.Width(kPositionSample + "000") : c.Width("Measurement series number: 0000"));
        second = std::max(c.Width(interval) + pageRoom, c.Width(ref));
        if (midRight)
            second = std::max({second, alignedWidth(c, midPos), midWidth(c, midPos2)});
        int firstColumn = 0;  // the widest position printed in the first column
        if (endValid)
            firstColumn = std::max(alignedWidth(c, startPos), alignedWidth(c, endPos));
        if (endValid && !land)
            firstColumn = std::max({firstColumn, alignedWidth(c, midPos), midWidth(c, midPos2)});
        else if (startShown() && !endValid)
            firstColumn = c.Width(startPos);
        const PeriodLines period = periodLines(c, f.LabelFromTo->text());
        const bool fits = least + second <= page.Right &&
                          x0 + firstColumn <= (midRight ? least - gap : page.Right) &&
                          x0 + std::max(c.Width(period.first), period.indent + c.Width(period.second)) <= page.Right;
        if (fits || p.font().pointSize() <= 6)
            break;
        QFont smaller = p.font();
        smaller.setPointSize(p.font().pointSize() - 1);
        p.setFont(smaller);
    }
    int x1 = std::max(least, x0 + c.Width(name + "00"));
    if (x1 + second > page.Right)
        x1 = std::max(least, page.Right - second);
    const int L = c.LineHeight();
    const auto line = [&](int n) { return page.Top + n * L; };
    c.Text(x0, line(0), fittedFileName(c, name, x1 - gap - x0), x1 - gap);
    c.Text(x1, line(0), interval, page.Right - pageRoom);
    if (numbered)
        c.RightText(page.Right, line(0), "Page " + QString::number(c.Page()));
    c.Text(x0, line(1), f.LabelSerNum->text(), x1 - gap);
    c.Text(x1, line(1), ref, page.Right);
    int period = 2;
    if (startShown()) {
        if (endValid) {
            const int firstRight = land ? x1 - gap : page.Right;
            printPositionAligned(c, x0, line(2), startPos, firstRight);
            if (land) {
                printPositionAligned(c, x1, line(2), midPos, page.Right);
                printMidPosition(c, x1, line(3), midPos2, page.Right);
                printPositionAligned(c, x0, line(3), endPos, firstRight);
                period = 4;
            } else {
                printPositionAligned(c, x0, line(3), midPos, page.Right);
                printMidPosition(c, x0, line(4), midPos2, page.Right);
                printPositionAligned(c, x0, line(5), endPos, page.Right);
                period = 6;
            }
        } else {
            c.Text(x0, line(2), startPos, page.Right);
            period = 3;
        }
    }
    printPeriod(c, x0, line(period), f.LabelFromTo->text(), page.Right);
    const int height = HeaderBlockLines(startShown(), endValid, land) * L;
    p.setFont(font);
    return height;
}

// Columns of a printout, right-aligned to their fitted edges.
struct Columns {
    TColumnFit fit;
    int left = 0;
    void row(TPrintCanvas& c, int y, const std::vector<std::string>& cells) const
    {
        for (size_t i = 0; i < cells.size() && i < fit.Edges.size(); ++i)
            c.RightText(left + fit.Edges[i], y, qs(cells[i]));
    }
};

std::string fileNameText(TForm1& f)
{
    std::string s = f.LabelFileName->text().toStdString();
    const std::string cap = "File name:";
    if (s.rfind(cap, 0) == 0)
        s = s.substr(cap.size());
    return platform::trimStart(s, " ");
}

void printList(TForm1& f, TPrintCanvas& c, const TPageRect& page, bool selectionOnly)
{
    QPainter& p = c.Painter();
    const QFont base = printerFont(f.font(), 12);
    QtMeasure measure(p, base);
    std::vector<std::string> titles;
    std::vector<int> digits;
    for (int i = 1; i < ColumnCount; ++i) {
        titles.push_back(ColumnTitles[i].substr(0, 10));
        digits.push_back(ColumnWidths[i]);
    }
    const int32_t first = selectionOnly ? SelFirst : 0;
    const int32_t last = selectionOnly ? SelLast : MeasCount - 1;
    // The widest values printed, from the measurement number on; records
    // before the first series are printed as the first series'.
    TColumnTexts widest = ListWidestTexts(first, last, false, 1);
    if (!widest.empty())
        widest.erase(widest.begin());
    Columns cols{FitColumns(titles, digits, true, page.Width(), measure, widest), page.Left};
    const int L = c.LineHeight();
    const int perPage = std::max(3, page.Height() / std::max(1, L));
    // The heading left of the page number. Where it is too long for the line
    // (a long file name), the probe and its serial number go on a second
    // line; a name still too long is shortened in its middle.
    const int headingRight = page.Right - pageNumberRoom(c);
    const QString before = qs("List of " + SensorMaskText(MeasHeader.SensorMask, MeasHeader.ProbeModel) +
                              " data from file ");
    const QString probe = qs(ProbeModelName() + " Serial No: " + std::to_string(MeasHeader.InstrumentNo));
    const QString name = qs(fileNameText(f));
    QStringList heading{before + name + ".  " + probe};
    if (page.Left + c.Width(heading[0]) > headingRight) {
        const int room = headingRight - page.Left - c.Width(before + ".");
        heading = {before + c.Fitted(name, std::max(room, c.Width(name.left(2)))) + ".", probe};
    }
    int line = 0;
    bool started = false, titlesDue = true;
    const auto newPage = [&] {
        if (started)
            c.NewPage();
        started = true;
        for (int k = 0; k < heading.size(); ++k)
            c.Text(page.Left, page.Top + k * L, heading[k], headingRight);
        c.RightText(page.Right, page.Top, "Page " + QString::number(c.Page()));
        line = static_cast<int>(heading.size());
        titlesDue = true;
    };
    const auto put = [&](const std::function<void(int y)>& draw) {
        if (line >= perPage)
            newPage();
        draw(page.Top + line * L);
        ++line;
    };
    newPage();
    int32_t cursor = 0;
    const int32_t saved = CurSeries;
    // Starts a new page unless n more lines fit on this one.
    const auto room = [&](int n) {
        if (line + n > perPage)
            newPage();
    };
    const auto text = [&](const std::string& t) {
        put([&](int y) { c.Text(page.Left, y, qs(t), page.Right); });
    };
    for (int32_t i = first; i <= last && i < MeasCount && !c.Cancelled(); ++i) {
        const int32_t no = MeasRec(i).MeasNo;
        int32_t next = cursor;
        while (next < RefCount && RefTable[next + 1].MeasNo <= no)
            ++next;
        if (next != cursor) {
            cursor = next;
            // The series' own positions, as the position labels word them.
            const std::vector<std::string> positions = ListSeriesPositionLines(cursor);
            room(3 + static_cast<int>(positions.size()));
            put([](int) {});
            text(ListSeriesStartLine(cursor));
            text(ListSeriesIntervalLine(cursor));
            for (const std::string& pos : positions)
                text(pos);
        }
        room(1);
        if (titlesDue) {
            room(3);
            put([](int) {});
            put([&](int y) { cols.row(c, y, titles); });
            titlesDue = false;
        }
        std::vector<std::string> cells = ListCells(i, std::max<int32_t>(cursor, 1));
        if (!cells.empty())
            cells.erase(cells.begin());
        put([&](int y) { cols.row(c, y, cells); });
    }
    CurSeries = saved;
    p.setFont(base);
}

// A table page: the series header block with the page's number, the cast
// label, the titles and one row per line, continued on further pages with
// the block again.
void printTable(TForm1& f, QPrinter& printer, TPrintCanvas& c, const TPageRect& page, int kind)
{
    QPainter& p = c.Painter();
    const QFont base = printerFont(f.font(), 12);
    p.setFont(base);
    const std::vector<std::string> rawTitles = TableHeaderTitles(kind);
    const size_t maxTitle = kind == tkStdTemps ? 10 : 15;
    std::vector<std::string> titles;
    std::vector<int> digits;
    for (const std::string& t : rawTitles) {
        titles.push_back(t.substr(0, maxTitle));
        digits.push_back(0);
    }
    const int32_t rows = TableRowCount(kind);
    std::vector<std::vector<std::string>> cells;
    for (int32_t r = 0; r < rows; ++r) {
        cells.push_back(TableScreenCells(kind, r, titles.size()));
        for (size_t k = 0; k < cells.back().size() && k < digits.size(); ++k)
            digits[k] = std::max<int>(digits[k], static_cast<int>(cells.back()[k].size()));
    }
    QtMeasure measure(p, base);
    const Columns cols{FitColumns(titles, digits, false, page.Width(), measure), page.Left};
    const bool land = landscape(printer);
    int y = 0, L = 0;
    bool started = false;
    const auto newPage = [&] {
        if (started)
            c.NewPage();
        started = true;
        p.setFont(base);
        const int top = page.Top + printSeriesHeader(f, c, page, land, true);
        c.Text(page.Left, top, f.lblTableCast->text(), page.Right);
        p.setFont(printerFont(base, cols.fit.PointSize));
        L = c.LineHeight();
        y = top + (3 * L + 1) / 2;
        cols.row(c, y, titles);
        y += L;
    };
    newPage();
    for (const auto& row : cells) {
        if (c.Cancelled())
            break;
        if (y + L > page.Bottom)
            newPage();
        cols.row(c, y, row);
        y += L;
    }
    p.setFont(base);
}

// A chart laid out at the screen's scale (the rectangle x scale) and
// printed into the rectangle as lines and text, on white paper.
void drawChart(QPainter& p, TChartQR* chart, const QRect& r, double scale)
{
    const int w = std::max(1, static_cast<int>(r.width() * scale + 0.5));
    const int h = std::max(1, static_cast<int>(r.height() * scale + 0.5));
    chart->PrintTo(p, r, QSize(w, h));
}

// The block of a multigraph fed by a download; returns its height.
int printLiveHeader(TdlgMchart& w, TPrintCanvas& c, const TPageRect& page)
{
    const int L = c.LineHeight();
    const int x0 = page.Left;
    const int gap = c.Width("00");
    const int seconds = SelInterval;
    const QString interval = qs(seconds < 60 ? "Interval: " + std::to_string(seconds) + " seconds"
                                             : "Interval: " + std::to_string(seconds / 60) + " minutes");
    const QString serial = qs("Serial No: " + std::to_string(MeasHeader.InstrumentNo));
    // The serial number moves left where it would pass the page's right.
    int x1 = x0 + c.Width("Measurement series number: 0000");
    if (x1 + c.Width(serial) > page.Right)
        x1 = std::max(x0 + c.Width(interval) + gap, page.Right - c.Width(serial));
    c.Text(x0, page.Top, "Log download in progress.", page.Right);
    c.Text(x0, page.Top + L, interval, x1 - gap);
    c.Text(x1, page.Top + L, serial, page.Right);
    if (w.RangeFirst >= 0 && w.RangeFirst < MeasCount && w.LastAdded >= w.RangeFirst)
        printPeriod(c, x0, page.Top + 2 * L, qs(RangeText(w.RangeFirst, w.LastAdded)), page.Right);
    return 4 * L;
}

// The main window's current page (graphs, a table or the list) laid out on
// the canvas: printed, or on a counting canvas only laid out.
void layOutMainView(TForm1& f, QPrinter& printer, TPrintCanvas& c, const TPageRect& page, bool selectionOnly)
{
    QPainter& p = c.Painter();
    p.setFont(printerFont(f.font(), 12));
    const int sub = f.Notebook2->currentIndex();
    if (f.Page() == 3) {
        printList(f, c, page, selectionOnly);
    } else if (sub == 0) {
        printTable(f, printer, c, page, f.TableView);
    } else {
        const bool land = landscape(printer);
        const double scale = double(f.Chart1->logicalDpiY()) / printer.logicalDpiY();
        const auto graphRect = [&] {
            const int block = printSeriesHeader(f, c, page, land);
            return QRect(page.Left, page.Top + block, page.Width(), page.Height() - block);
        };
        QRect r = graphRect();
        // A T-S diagram, one graph per page, or a graph without a lower
        // chart (hidden, or left without axes and line by a graph of one
        // quantity) takes the whole rectangle rather than leave half of it empty.
        const bool lower = f.Chart2 && !f.Chart2->isHidden() && f.Chart2->ChartVisible();
        const bool single = f.Chart1->AxisMode == amSalinity || f.core.Settings.GraphSingle || !lower;
        QRect upper = single ? r : QRect(r.left(), r.top(), r.width(), r.height() / 2);
        if (c.Shown())
            drawChart(p, f.Chart1, upper, scale);
        if (lower) {
            QRect lower;
            if (f.core.Settings.GraphSingle) {
                c.NewPage();
                p.setFont(printerFont(f.font(), 12));
                lower = graphRect();
            } else {
                lower = QRect(r.left(), r.top() + r.height() / 2, r.width(), r.height() - r.height() / 2);
            }
            if (c.Shown())
                drawChart(p, f.Chart2, lower, scale);
        }
    }
}

const char* jobName(TForm1& f)
{
    return f.Page() == 3 ? kJobList : f.Notebook2->currentIndex() == 0 ? kJobTable : kJobGraph;
}

// What the print commands say when the range chosen names no page of the
// printout.
std::string noPageText(int pages)
{
    return "The pages chosen are not in the printout, which has " + std::to_string(pages) +
           (pages == 1 ? " page" : " pages") + ". Nothing was printed.";
}

} // namespace

TPrintDialogFn PrintDialogHook = runPrintDialog;

namespace {

enum class TPrinted { Done, Cancelled, Failed };

// `pages`: the printout's pages as MainViewPages counts them, for its
// progress.
TPrinted printMainView(TForm1& f, QPrinter& printer, bool selectionOnly, int pages)
{
    if (f.Page() != 1 && f.Page() != 3)
        return TPrinted::Failed;
    const TPageRect page = pageRect(f, printer);
    printer.setDocName(jobName(f));
    // A PDF file can be left unwritten; a job begun on a printer goes to it
    // as far as it has come, so it is not offered to be cancelled.
    const QString file = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    QPainter p;
    if (!p.begin(&printer))
        return TPrinted::Failed;
    printing = true;
    bool cancelled = false;
    {
        TPrintCanvas c(printer, p);
        c.ShowProgress(pages, !file.isEmpty());
        layOutMainView(f, printer, c, page, selectionOnly);
        cancelled = c.Cancelled();
        p.end();
    }
    printing = false;
    if (!cancelled)
        return TPrinted::Done;
    QFile::remove(file);  // no printout cut short stays behind
    return TPrinted::Cancelled;
}

} // namespace

bool PrintMainView(TForm1& f, QPrinter& printer, bool selectionOnly)
{
    // Laid out once without paper first (a small part of the time printing
    // takes): a long printout shows how far it has come.
    return printMainView(f, printer, selectionOnly, MainViewPages(f, printer, selectionOnly)) == TPrinted::Done;
}

int MainViewPages(TForm1& f, const QPrinter& printer, bool selectionOnly)
{
    if (f.Page() != 1 && f.Page() != 3)
        return 0;
    TLayoutPrinter layout(printer);
    const TPageRect page = pageRect(f, layout);
    QPainter p;
    if (!p.begin(&layout))
        return -1;
    TPrintCanvas c(layout, p, true);
    layOutMainView(f, layout, c, page, selectionOnly);
    p.end();
    return c.Page();
}

void PrintCommand(TForm1& f)
{
    if (printing) {
        platform::showError("Wait for print job to complete.", "Printer busy.");
        return;
    }
    if (!RefTableLoaded || !SelectionValid) {
        platform::showError("No data selected.", "Print error.");
        return;
    }
    const bool list = f.Page() == 3;
    const bool one = SelLast <= SelFirst;
    if (one && !list) {
        platform::showError("Only 1 measurement selected.", "Print error.");
        return;
    }
    // Only the graph, table and list pages print.
    if (f.Page() != 1 && !list)
        return;
    QPrinter& printer = MainPrinter();
    const bool selection = ApplyPageSetup(f, printer) && !one;
    // The job's name before the dialog: it names the PDF file offered there.
    printer.setDocName(jobName(f));
    // A printout of one sheet offers no range of pages.
    const bool pages = MainViewPages(f, printer, false) != 1;
    bool selectionOnly = false;
    if (!PrintDialogHook || !PrintDialogHook(printer, selection, &selectionOnly, pages))
        return;
    // The printout as chosen, laid out once without paper: a range that
    // names none of its pages prints nothing (no job is started, so no empty
    // sheet comes out), and a long one shows how far it has come.
    const int count = MainViewPages(f, printer, selectionOnly);
    if (printer.printRange() == QPrinter::PageRange && count >= 0 && !RangeNamesAPage(printer, count)) {
        platform::showError(noPageText(count), "Print error.");
        return;
    }
    if (printMainView(f, printer, selectionOnly, count) == TPrinted::Failed)
        platform::showError("The page could not be printed.", "Print error.");
}

} // namespace kvui

namespace kvui {

bool PrintMultigraph(TdlgMchart& w, QPrinter& printer)
{
    const QPageLayout::Orientation was = printer.pageLayout().orientation();
    printer.setPageOrientation(QPageLayout::Portrait);
    bool done = false;
    QPainter p;
    try {
        TForm1* f = Form1;
        TMargins fallback{10, 10, 10, 10};
        TMargins& margins = f ? f->core.Settings.Margins : fallback;
        const TPageRect page = PageRectOf(margins, MeasurePage(printer, margins), false);
        printer.setDocName(kJobMultigraph);
        // One sheet: a range chosen that leaves it out starts no job.
        if (!RangeNamesAPage(printer, 1)) {
            printer.setPageOrientation(was);
            return true;
        }
        if (p.begin(&printer)) {
            printing = true;
            p.setFont(printerFont(f ? f->font() : w.font(), 12));
            TPrintCanvas sheet(printer, p);
            const bool normal = RecordsLoaded && !w.Downloading && f;
            const int block =
                normal ? printSeriesHeader(*f, sheet, page, false) : printLiveHeader(w, sheet, page);
            QRect graph(page.Left, page.Top + block, page.Width(), page.Height() - block);
            const double scale = double(w.MChartQR1->logicalDpiY()) / printer.logicalDpiY();
            // Room for the axis names: at the right of wide graphs, above
            // side-by-side ones.
            const std::array<std::string, MultigraphParamCount> names = MultigraphAxisNames(w);
            // The label font is sized in screen pixels: the same size in points.
            QFont labels = w.MChartQR1->LabelFont();
            if (labels.pointSizeF() <= 0)
                labels.setPointSizeF(labels.pixelSize() * 72.0 / std::max(1, w.MChartQR1->logicalDpiY()));
            p.setFont(labels);
            const QFontMetrics lfm = p.fontMetrics();
            const bool wide = w.MChartQR1->WideGraphs();
            // Side by side the axes stand in two rows, every other one a
            // row higher; their names take two rows above the chart likewise.
            std::vector<int> shown;
            for (int i = 0; i < MultigraphParamCount; ++i)
                if (w.MChartQR1->Axis(i).Visible)
                    shown.push_back(i);
            const int nameRows = std::min<int>(static_cast<int>(shown.size()), 2);
            const int nameLine = sheet.LineHeight();
            if (wide) {
                int widest = 0;
                for (int i : shown)
                    widest = std::max(widest, lfm.horizontalAdvance(qs(names[i])));
                graph.setRight(graph.right() - widest - lfm.horizontalAdvance("  "));
            } else {
                graph.setTop(graph.top() + nameRows * nameLine);
            }
            // The chart is laid out at the printed size (in screen pixels)
            // while it is printed, then goes back to the window's size.
            TMChartQR* c = w.MChartQR1;
            const int cw = static_cast<int>(graph.width() * scale + 0.5);
            const int ch = static_cast<int>(graph.height() * scale + 0.5);
            const QSize onScreen = c->size();
            c->resize(cw, ch);
            c->Relayout();
            c->replot(QCustomPlot::rpImmediateRefresh);
            if (wide) {
                for (int i : shown) {
                    const int y = graph.top() + static_cast<int>(c->AxisLineY(i) / scale);
                    sheet.Text(graph.right() + lfm.horizontalAdvance(" "), y - lfm.height(), qs(names[i]), page.Right);
                }
            } else {
                // Each name centred over its axis in its axis' row (the
                // higher row on top), clear of its neighbours: the font
                // shrinks where they would meet, and at 6 points what still
                // does not fit is shortened in its middle.
                std::vector<std::vector<TRowName>> rows(nameRows);
                for (std::size_t k = 0; k < shown.size(); ++k) {
                    const TMChartQR::TCustomAxis& a = c->Axis(shown[k]);
                    const int mid = static_cast<int>((c->PercentX(a.Start) + c->PercentX(a.End)) / 2.0 / scale);
                    rows[nameRows - 1 - static_cast<int>(k % 2)].push_back({names[shown[k]], graph.left() + mid});
                }
                QtMeasure measure(p, labels);
                const TNameRowsFit fit = FitNameRows(rows, page.Left, page.Right, 6, measure);
                const int top = graph.top() - nameRows * nameLine;
                for (std::size_t r = 0; r < rows.size(); ++r)
                    for (std::size_t k = 0; k < rows[r].size(); ++k) {
                        const TPlacedName& at = fit.Rows[r][k];
                        sheet.Text(at.Left, top + static_cast<int>(r) * nameLine, qs(rows[r][k].Text),
                                   at.Left + at.Width);
                    }
                p.setFont(labels);
            }
            // A line drawn in white on screen is printed black.
            std::vector<int> white;
            for (int i = 0; i < MultigraphParamCount; ++i)
                if (w.MChartQR1->Series(i)->pen().color() == QColor(Qt::white)) {
                    white.push_back(i);
                    w.MChartQR1->Series(i)->SetColor(Qt::black);
                }
            p.save();
            p.translate(graph.topLeft());
            p.scale(1 / scale, 1 / scale);
            w.MChartQR1->DrawTo(p, QRect(0, 0, cw, ch));
            p.restore();
            for (int i : white)
                w.MChartQR1->Series(i)->SetColor(Qt::white);
            c->resize(onScreen);
            c->Relayout();
            c->replot();
            done = true;
        }
    } catch (...) {
        done = false;
    }
    if (p.isActive())
        p.end();
    printing = false;
    printer.setPageOrientation(was);
    return done;
}

void InstallPrinting(TForm1& form)
{
    TForm1* f = &form;
    for (QToolButton* b : {form.sbtnPrint, form.sbtnPageSetup})
        b->setEnabled(true);
    for (QAction* a : {form.mnuPrint, form.mnuPagesetup})
        a->setEnabled(true);
    QObject::connect(form.sbtnPrint, &QToolButton::clicked, f, [f] { PrintCommand(*f); });
    QObject::connect(form.mnuPrint, &QAction::triggered, f, [f] { PrintCommand(*f); });
    const auto pageSetup = [f] {
        ApplyPageSetup(*f, MainPrinter());
        if (MarginDlg)
            MarginDlg->exec();
    };
    QObject::connect(form.sbtnPageSetup, &QToolButton::clicked, f, pageSetup);
    QObject::connect(form.mnuPagesetup, &QAction::triggered, f, pageSetup);
    MultigraphPrintHook = [](TdlgMchart& w) {
        if (printing)
            return;
        QPrinter& printer = MainPrinter();
        const QPageLayout::Orientation was = printer.pageLayout().orientation();
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setDocName(kJobMultigraph);
        TMargins dummy{};
        if (Form1)
            MeasurePage(printer, Form1->core.Settings.Margins);
        else
            MeasurePage(printer, dummy);
        const bool go = PrintDialogHook && PrintDialogHook(printer, false, nullptr, false);
        printer.setPageOrientation(was);
        if (!go)
            return;
        if (!RangeNamesAPage(printer, 1)) {
            platform::showError(noPageText(1), "Print error.");
            return;
        }
        if (!PrintMultigraph(w, printer))
            platform::warn("The multigraph could not be printed.", "Print");
    };
}

} // namespace kvui
