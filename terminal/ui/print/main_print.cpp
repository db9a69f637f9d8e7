#include "terminal/ui/print/main_print.h"

#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QStackedWidget>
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
#include "terminal/ui/print/margin_dlg.h"

using namespace kvdata;

namespace kvui {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

bool printing = false;  // a job is running

bool runPrintDialog(QPrinter& printer, bool selection, bool* selectionOnly)
{
    QPrintDialog dlg(&printer);
    // Beside the installed printers the dialog offers a PDF file (Qt's own
    // output), so a page can be printed where no printer is installed.
    // Page ranges are not offered: every printout prints whole.
    QAbstractPrintDialog::PrintDialogOptions opts = QAbstractPrintDialog::PrintToFile |
                                                    QAbstractPrintDialog::PrintShowPageSize;
    if (selection)
        opts |= QAbstractPrintDialog::PrintSelection;
    dlg.setOptions(opts);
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

// Text with its top at y.
void textAt(QPainter& p, int x, int y, const QString& t) { p.drawText(x, y + p.fontMetrics().ascent(), t); }
void rightAt(QPainter& p, int right, int y, const QString& t)
{
    textAt(p, right - p.fontMetrics().horizontalAdvance(t), y, t);
}
int lineHeight(QPainter& p) { return p.fontMetrics().boundingRect("Hy").height(); }

bool landscape(QPrinter& printer) { return printer.pageLayout().orientation() == QPageLayout::Landscape; }

TPageRect pageRect(TForm1& f, QPrinter& printer)
{
    const TPageMetrics m = MeasurePage(printer, f.core.Settings.Margins);
    return PageRectOf(f.core.Settings.Margins, m, landscape(printer));
}

bool startShown() { return HasStartPos && UseGpsPos; }

// The tab positions of position texts.
std::array<int, 4> positionTabs(QPainter& p)
{
    const QFontMetrics fm = p.fontMetrics();
    return {fm.horizontalAdvance(QString::fromUtf8("Start position: 60°")),
            fm.horizontalAdvance(QString::fromUtf8("Start position: 60° 28.9450'")),
            fm.horizontalAdvance(QString::fromUtf8("Start position: 60° 28.9450' N  105°")),
            fm.horizontalAdvance(QString::fromUtf8("Start position: 60° 28.9450' N  105° 18.2840'"))};
}

// "Start position: 60° 28.9450' N  105° 18.2840' E" with degrees and
// minutes right-aligned to the tabs, so the lines stand in columns.
void printPositionAligned(QPainter& p, int x, int y, const QString& s)
{
    const std::array<int, 4> tab = positionTabs(p);
    const QString deg = QString::fromUtf8("°");
    const int colon = s.indexOf(':');
    const int d1 = s.indexOf(deg, colon + 1);
    const int m1 = s.indexOf('\'', d1 + 1);
    const int d2 = s.indexOf(deg, m1 + 4);
    const int m2 = s.indexOf('\'', d2 + 1);
    if (colon < 0 || d1 < 0 || m1 < 0 || d2 < 0 || m2 < 0) {
        textAt(p, x, y, s);
        return;
    }
    textAt(p, x, y, s.left(colon + 1));
    rightAt(p, x + tab[0], y, s.mid(colon + 1, d1 - colon).trimmed());
    rightAt(p, x + tab[1], y, s.mid(d1 + 1, m1 - d1).trimmed());
    textAt(p, x + tab[1], y, s.mid(m1 + 1, 3));
    rightAt(p, x + tab[2], y, s.mid(m1 + 4, d2 - m1 - 3).trimmed());
    rightAt(p, x + tab[3], y, s.mid(d2 + 1, m2 - d2).trimmed());
    textAt(p, x + tab[3], y, s.mid(m2 + 1));
}

// The second mid position, in decimal degrees: the integer degrees
// right-aligned before the degree columns, the decimals after them.
void printMidPosition(QPainter& p, int x, int y, const QString& s)
{
    const std::array<int, 4> tab = positionTabs(p);
    const int degW = p.fontMetrics().horizontalAdvance(QString::fromUtf8("°"));
    const int colon = s.indexOf(':');
    const int dot = s.indexOf('.', colon + 1);
    if (colon < 0 || dot < 0) {
        textAt(p, x, y, s);
        return;
    }
    textAt(p, x, y, s.left(colon + 1));
    rightAt(p, x + tab[0] - degW, y, s.mid(colon + 1, dot - colon - 1).trimmed());
    textAt(p, x + tab[0] - degW, y, s.mid(dot, 10));
    const QString rest = s.mid(dot + 10).trimmed();
    const int dot2 = rest.indexOf('.');
    if (dot2 < 0) {
        textAt(p, x + tab[2] - degW, y, rest);
        return;
    }
    rightAt(p, x + tab[2] - degW, y, rest.left(dot2));
    textAt(p, x + tab[2] - degW, y, rest.mid(dot2));
}

// The series header block; returns the lines it takes.
int printSeriesHeader(TForm1& f, QPainter& p, const TPageRect& page, bool land)
{
    const int L = lineHeight(p);
    const int x0 = page.Left;
    const QFontMetrics fm = p.fontMetrics();
    const bool endValid = startShown() && !f.LabelEndPos->text().isEmpty();
    int x1 = x0 + fm.horizontalAdvance(endValid && land ? "Start position: 60° 28.9450' N  105° 18.2840' E000"
                                                        : "Measurement series number: 0000");
    x1 = std::max(x1, x0 + fm.horizontalAdvance(f.LabelFileName->text() + "00"));
    if (x1 + fm.horizontalAdvance(f.LabelIntvT->text()) > page.Right)
        x1 = page.Right - fm.horizontalAdvance(f.LabelIntvT->text());
    const auto line = [&](int n) { return page.Top + n * L; };
    textAt(p, x0, line(0), f.LabelFileName->text());
    textAt(p, x1, line(0), f.LabelIntvT->text());
    textAt(p, x0, line(1), f.LabelSerNum->text());
    textAt(p, x1, line(1), f.LabelRefNum->text());
    int period = 2;
    if (startShown()) {
        if (endValid) {
            printPositionAligned(p, x0, line(2), f.LabelStartPos->text());
            if (land) {
                printPositionAligned(p, x1, line(2), f.LabelMidPos->text());
                printMidPosition(p, x1, line(3), f.LabelMidPos2->text());
                printPositionAligned(p, x0, line(3), f.LabelEndPos->text());
                period = 4;
            } else {
                printPositionAligned(p, x0, line(3), f.LabelMidPos->text());
                printMidPosition(p, x0, line(4), f.LabelMidPos2->text());
                printPositionAligned(p, x0, line(5), f.LabelEndPos->text());
                period = 6;
            }
        } else {
            textAt(p, x0, line(2), f.LabelStartPos->text());
            period = 3;
        }
    }
    textAt(p, x0, line(period), f.LabelFromTo->text());
    return HeaderBlockLines(startShown(), endValid, land);
}

// Columns of a printout, right-aligned to their fitted edges.
struct Columns {
    TColumnFit fit;
    int left = 0;
    void row(QPainter& p, int y, const std::vector<std::string>& cells) const
    {
        for (size_t i = 0; i < cells.size() && i < fit.Edges.size(); ++i)
            rightAt(p, left + fit.Edges[i], y, qs(cells[i]));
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

void printList(TForm1& f, QPrinter& printer, QPainter& p, const TPageRect& page, bool selectionOnly)
{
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
    const int L = lineHeight(p);
    const int perPage = std::max(3, page.Height() / std::max(1, L));
    const std::string heading = "List of " + SensorMaskText(MeasHeader.SensorMask, MeasHeader.ProbeModel) +
                                " data from file " + fileNameText(f) + ".  " + ProbeModelName() +
                                " Serial No: " + std::to_string(MeasHeader.InstrumentNo);
    int pageNo = 0, line = 0;
    bool titlesDue = true;
    const auto newPage = [&] {
        if (pageNo > 0)
            printer.newPage();
        ++pageNo;
        textAt(p, page.Left, page.Top, qs(heading));
        rightAt(p, page.Right, page.Top, qs("Page " + std::to_string(pageNo)));
        line = 1;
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
    for (int32_t i = first; i <= last && i < MeasCount; ++i) {
        const int32_t no = MeasRec(i).MeasNo;
        int32_t next = cursor;
        while (next < RefCount && RefTable[next + 1].MeasNo <= no)
            ++next;
        if (next != cursor) {
            cursor = next;
            room(4);
            put([](int) {});
            put([&](int y) { textAt(p, page.Left, y, qs(ListSeriesStartLine(cursor))); });
            put([&](int y) { textAt(p, page.Left, y, qs(ListSeriesIntervalLine(cursor))); });
            if (startShown()) {
                put([&](int y) { textAt(p, page.Left, y, f.LabelStartPos->text()); });
                if (!f.LabelEndPos->text().isEmpty())
                    put([&](int y) { textAt(p, page.Left, y, f.LabelEndPos->text()); });
            }
        }
        room(1);
        if (titlesDue) {
            room(3);
            put([](int) {});
            put([&](int y) { cols.row(p, y, titles); });
            titlesDue = false;
        }
        std::vector<std::string> cells = ListCells(i, std::max<int32_t>(cursor, 1));
        if (!cells.empty())
            cells.erase(cells.begin());
        put([&](int y) { cols.row(p, y, cells); });
    }
    CurSeries = saved;
    p.setFont(base);
}

// A table page: the series header block, the cast label, the titles and
// one row per line, continued on further pages with the block again.
void printTable(TForm1& f, QPrinter& printer, QPainter& p, const TPageRect& page, int kind)
{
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
        for (size_t c = 0; c < cells.back().size() && c < digits.size(); ++c)
            digits[c] = std::max<int>(digits[c], static_cast<int>(cells.back()[c].size()));
    }
    QtMeasure measure(p, base);
    const Columns cols{FitColumns(titles, digits, false, page.Width(), measure), page.Left};
    const bool land = landscape(printer);
    int pageNo = 0, y = 0, L = 0;
    const auto newPage = [&] {
        if (pageNo > 0)
            printer.newPage();
        ++pageNo;
        p.setFont(base);
        const int lines = printSeriesHeader(f, p, page, land);
        p.setFont(printerFont(base, cols.fit.PointSize));
        L = lineHeight(p);
        rightAt(p, page.Right, page.Top, qs("Page " + std::to_string(pageNo)));
        const int top = page.Top + lines * lineHeight(p);
        textAt(p, page.Left, top, f.lblTableCast->text());
        y = top + (3 * L + 1) / 2;
        cols.row(p, y, titles);
        y += L;
    };
    newPage();
    for (const auto& row : cells) {
        if (y + L > page.Bottom)
            newPage();
        cols.row(p, y, row);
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

// The block of a multigraph fed by a download.
int printLiveHeader(TdlgMchart& w, QPainter& p, const TPageRect& page)
{
    const int L = lineHeight(p);
    const int x0 = page.Left;
    const int x1 = x0 + p.fontMetrics().horizontalAdvance("Measurement series number: 0000");
    const int interval = SelInterval;
    textAt(p, x0, page.Top, "Log download in progress.");
    textAt(p, x0, page.Top + L,
           qs(interval < 60 ? "Interval: " + std::to_string(interval) + " seconds"
                            : "Interval: " + std::to_string(interval / 60) + " minutes"));
    textAt(p, x1, page.Top + L, qs("Serial No: " + std::to_string(MeasHeader.InstrumentNo)));
    if (w.RangeFirst >= 0 && w.RangeFirst < MeasCount && w.LastAdded >= w.RangeFirst)
        textAt(p, x0, page.Top + 2 * L, qs(RangeText(w.RangeFirst, w.LastAdded)));
    return 4;
}

} // namespace

TPrintDialogFn PrintDialogHook = runPrintDialog;

bool PrintMainView(TForm1& f, QPrinter& printer, bool selectionOnly)
{
    const int pageIndex = f.Page();
    const int sub = f.Notebook2->currentIndex();
    if (pageIndex != 1 && pageIndex != 3)
        return false;
    const TPageRect page = pageRect(f, printer);
    printer.setDocName(pageIndex == 3 ? kJobList : sub == 0 ? kJobTable : kJobGraph);
    QPainter p;
    if (!p.begin(&printer))
        return false;
    printing = true;
    p.setFont(printerFont(f.font(), 12));
    if (pageIndex == 3) {
        printList(f, printer, p, page, selectionOnly);
    } else if (sub == 0) {
        printTable(f, printer, p, page, f.TableView);
    } else {
        const bool land = landscape(printer);
        const double scale = double(f.Chart1->logicalDpiY()) / printer.logicalDpiY();
        const auto graphRect = [&] {
            const int lines = printSeriesHeader(f, p, page, land);
            return QRect(page.Left, page.Top + lines * lineHeight(p), page.Width(),
                         page.Height() - lines * lineHeight(p));
        };
        QRect r = graphRect();
        // A T-S diagram, one graph per page, or a graph without a lower
        // chart (hidden, or left without axes and line by a graph of one
        // quantity) takes the whole rectangle rather than leave half of it empty.
        const bool lower = f.Chart2 && !f.Chart2->isHidden() && f.Chart2->ChartVisible();
        const bool single = f.Chart1->AxisMode == amSalinity || f.core.Settings.GraphSingle || !lower;
        QRect upper = single ? r : QRect(r.left(), r.top(), r.width(), r.height() / 2);
        drawChart(p, f.Chart1, upper, scale);
        if (lower) {
            QRect lower;
            if (f.core.Settings.GraphSingle) {
                printer.newPage();
                p.setFont(printerFont(f.font(), 12));
                lower = graphRect();
            } else {
                lower = QRect(r.left(), r.top() + r.height() / 2, r.width(), r.height() - r.height() / 2);
            }
            drawChart(p, f.Chart2, lower, scale);
        }
    }
    p.end();
    printing = false;
    return true;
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
    printer.setDocName(list ? kJobList : f.Notebook2->currentIndex() == 0 ? kJobTable : kJobGraph);
    bool selectionOnly = false;
    if (!PrintDialogHook || !PrintDialogHook(printer, selection, &selectionOnly))
        return;
    if (!PrintMainView(f, printer, selectionOnly))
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
        if (p.begin(&printer)) {
            printing = true;
            p.setFont(printerFont(f ? f->font() : w.font(), 12));
            const bool normal = RecordsLoaded && !w.Downloading && f;
            const int lines = normal ? printSeriesHeader(*f, p, page, false) : printLiveHeader(w, p, page);
            QRect graph(page.Left, page.Top + lines * lineHeight(p), page.Width(),
                        page.Height() - lines * lineHeight(p));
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
            if (wide) {
                int widest = 0;
                for (int i = 0; i < MultigraphParamCount; ++i)
                    if (w.MChartQR1->Axis(i).Visible)
                        widest = std::max(widest, lfm.horizontalAdvance(qs(names[i])));
                graph.setRight(graph.right() - widest - lfm.horizontalAdvance("  "));
            } else {
                graph.setTop(graph.top() + lfm.height());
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
            for (int i = 0; i < MultigraphParamCount; ++i) {
                const TMChartQR::TCustomAxis& a = c->Axis(i);
                if (!a.Visible)
                    continue;
                const QString n = qs(names[i]);
                const int y = graph.top() + static_cast<int>(c->AxisLineY(i) / scale);
                if (wide) {
                    textAt(p, graph.right() + lfm.horizontalAdvance(" "), y - lfm.height(), n);
                } else {
                    const int mid = static_cast<int>((c->PercentX(a.Start) + c->PercentX(a.End)) / 2.0 / scale);
                    textAt(p, graph.left() + mid - lfm.horizontalAdvance(n) / 2, graph.top() - lfm.height(), n);
                }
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
        const bool go = PrintDialogHook && PrintDialogHook(printer, false, nullptr);
        printer.setPageOrientation(was);
        if (go && !PrintMultigraph(w, printer))
            platform::warn("The multigraph could not be printed.", "Print");
    };
}

} // namespace kvui
