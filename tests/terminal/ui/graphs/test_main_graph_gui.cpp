// The graph page with a real cast (written by the fixture script): the time
// graph, the depth profile and the T-S diagram drawn offscreen, zooming and
// scrolling both charts together, a double-click opening the list, a single
// selected measurement refused, a right-drag that scrolls without the
// pop-up menu, points on the limits of the axes drawn in sight, and the
// T-S diagram's standard-depth labels, on screen in windows large and small
// and printed, read from the drawing and checked by marker_label_faults.h,
// and on the printed page rendered back from the PDF file, clear of the
// axes, their ticks and each other (printed_label_gaps.h).
// Set KV_GRAPH_PNG_DIR to keep the drawings as PNG files.
#include <gtest/gtest.h>

#include <QImage>
#include <QPrinter>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>

#include "platform/settings.h"
#include "terminal/data/file_set_fixture.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/std_depths.h"
#include "terminal/ui/core/graphs/param_graphs.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/export_commands.h"
#include "terminal/ui/forms.h"
#include "terminal/ui/graphs/chart_qr.h"
#include "terminal/ui/graphs/main_graph.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/program_window.h"
#include "terminal/ui/views/select_dlg.h"
#include "terminal/ui/gui_helpers.h"
#include "terminal/ui/print/main_print.h"
#include "marker_label_faults.h"
#include "printed_label_gaps.h"
#include "support/command_output.h"

using namespace kvdata;
using namespace kvcomm;

using namespace kvui;
namespace fs = std::filesystem;

namespace {

using guitest::NoTimers;

// Red line pixels inside the chart's plotting area.
int linePixels(TChartQR* c, const QImage& img)
{
    const QRect area = c->axisRect()->rect();
    int n = 0;
    for (int y = area.top() + 1; y < area.bottom(); ++y)
        for (int x = area.left() + 1; x < area.right(); ++x) {
            const QColor p = img.pixelColor(x, y);
            n += p.red() > 200 && p.green() < 80 && p.blue() < 80;
        }
    return n;
}

class MainGraph : public fstest::FileSetTest {
protected:
    void SetUp() override
    {
        fstest::FileSetTest::SetUp();
        if (IsSkipped())
            return;
        fs::remove(platform::settingsFilePath(platform::Hive::CurrentUser));
        ExtensionBinding::instance().resetForTests();
        ExtensionBinding::instance().setFolder(dir.str());
        DepthMode = 0;
        make({scenario});
        form = std::make_unique<TForm1>(std::vector<std::string>{}, TForm1::Options{&timers});
        CreateForms(form.get());
        InstallExportCommands(*form);
        graph = InstallMainGraph(*form);
        form->resize(1000, 760);
        form->show();
        // Open the set, taking the whole series the selection dialog offers.
        guitest::openConfirmed(base(setName) + ".KV5", [this] { form->sbtnOpen->click(); });
        ASSERT_TRUE(RecordsLoaded);
        ASSERT_EQ(SelFirst, 0);
        ASSERT_EQ(SelLast, lastRecord);
    }
    void TearDown() override
    {
        form.reset();
        fstest::FileSetTest::TearDown();
    }

    // The chart as the clipboard and the printer get it, kept when asked.
    QImage render(TChartQR* c, const char* name)
    {
        QImage img(c->width(), c->height(), QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            c->DrawTo(p, QRect(QPoint(0, 0), c->size()));
        }
        if (const char* keep = std::getenv("KV_GRAPH_PNG_DIR"))
            img.save(QString::fromUtf8(keep) + "/" + name + ".png");
        return img;
    }

    // The T-S diagram in a window of that size: the depth labels drawn (the
    // drawing kept as name.png when asked).
    std::vector<TMainGraph::TDrawnLabel> tsLabels(QSize window, const QString& name,
                                                  std::vector<TMainGraph::TDrawnMarker>* markers = nullptr)
    {
        form->resize(window);
        if (form->Chart1->AxisMode != amSalinity) {
            form->sbtnGrDepth->click();
            form->findChild<QAction*>("mnuTS2")->trigger();
        }
        QApplication::processEvents();
        TChartQR* c1 = form->Chart1;
        c1->replot();
        return drawnLabels(*c1, name, markers);
    }

    // The chart on a white picture with its depth labels drawn on it, and
    // where each label went (the picture kept as name.png when asked).
    static std::vector<TMainGraph::TDrawnLabel> drawnLabels(TChartQR& c, const QString& name,
                                                            std::vector<TMainGraph::TDrawnMarker>* markers = nullptr,
                                                            QImage* picture = nullptr)
    {
        QImage img(c.size(), QImage::Format_RGB32);
        img.fill(Qt::white);
        std::vector<TMainGraph::TDrawnLabel> drawn;
        {
            QCPPainter p(&img);
            c.toPainter(&p, c.width(), c.height());
            drawn = TMainGraph::DrawGraphMarkers(c, p, markers);
        }
        if (const char* keep = std::getenv("KV_GRAPH_PNG_DIR"))
            img.save(QString::fromUtf8(keep) + "/" + name + ".png");
        if (picture)
            *picture = img;
        return drawn;
    }

    NoTimers timers;
    std::unique_ptr<TForm1> form;
    TMainGraph* graph = nullptr;
    // The set opened: the scenario of the fixture script, its base name and
    // its last record.
    std::string scenario = "cast", setName = "CAST";
    int32_t lastRecord = 299;
};

// A cast to 200 m whose T-S curve crowds its deep standard depths together.
class DeepTSDiagram : public MainGraph {
protected:
    DeepTSDiagram()
    {
        scenario = "tscast";
        setName = "TSCAST";
        lastRecord = 399;
    }
};

// A winter cast whose deep end lies in the top left corner, under the title.
class InversionTSDiagram : public MainGraph {
protected:
    InversionTSDiagram()
    {
        scenario = "tsinversion";
        setName = "TSINV";
        lastRecord = 199;
    }
};

// A cast of 900 records whose deep two thirds (673 records) all have its
// largest salinity, 34.9, while they cool from 4.5 to 2.0 degrees: the deep
// part of the T-S curve runs along the end of the salinity axis. The
// smallest and largest salinity, temperature and depth all lie on points.
class UniformDeepWater : public MainGraph {
protected:
    UniformDeepWater()
    {
        scenario = "tsdeepmax";
        setName = "TSMAX";
        lastRecord = 899;
    }
    void TearDown() override
    {
        StdDepths = savedStdDepths;
        MainGraph::TearDown();
    }
    // The depth, salinity and temperature of record i, as the fixture script writes them.
    static double depth(int i) { return 0.5 + 499.5 * i / 899; }
    static double salinity(int i) { return i < 227 ? 34.0 + 0.9 * i / 227 : 34.9; }
    static double temperature(int i) { return i < 227 ? 14.0 - 9.5 * i / 227 : 4.5 - 2.5 * (i - 227) / 672.0; }

    // The T-S diagram chosen from the menu and drawn.
    TChartQR* showTSDiagram()
    {
        form->sbtnGrDepth->click();
        form->findChild<QAction*>("mnuTS2")->trigger();
        QApplication::processEvents();
        TChartQR* c = form->Chart1;
        EXPECT_EQ(c->AxisMode, amSalinity);
        c->replot();
        return c;
    }

    std::array<int32_t, StdDepthCount> savedStdDepths = StdDepths;
};

// A cast of 2000 records from 0.5 to 5000 dbar with constant gradients: the
// T-S curve is a straight line falling to the right, and the standard
// depths, which end at 500 m, lie close together along its first tenth.
class UniformCastTo5000 : public MainGraph {
protected:
    UniformCastTo5000()
    {
        scenario = "tsuniform";
        setName = "TSUNI";
        lastRecord = 1999;
    }
};

// What the T-S diagram drew, in the pixels of that drawing: its markers in
// depth order with their lines and texts, the curve and the plot.
struct TSDrawing {
    std::vector<tslabels::TMarker> markers;
    std::vector<tslabels::TPoint> curve;
    tslabels::TBox plot;
    QSize size;
};

// The standard depths the cast passes, each with the index of its point,
// by the rule of the T-S diagram: one marker at the first point deeper than
// the standard depth, at most one per point, from the first standard depth
// not shallower than the cast's top.
std::vector<std::pair<std::string, int>> passedDepths(const std::function<double(int)>& depth, int count)
{
    std::vector<std::pair<std::string, int>> out;
    const auto table = DefaultStdDepths();
    std::size_t k = 0;
    while (k < table.size() && table[k] < depth(0))
        ++k;
    for (int i = 0; i < count && k < table.size(); ++i)
        if (depth(i) > table[k])
            out.push_back({std::to_string(table[k++]), i});
    return out;
}

// Reads the drawing from the chart as it is laid out while it draws: the
// markers' lines and texts as the marker painter put them there.
TSDrawing readDrawing(TChartQR& c, QCPPainter& p)
{
    std::vector<TMainGraph::TDrawnMarker> lines;
    const std::vector<TMainGraph::TDrawnLabel> texts = TMainGraph::DrawGraphMarkers(c, p, &lines);
    TSDrawing d;
    d.size = c.viewport().size();
    const QRect area = c.axisRect()->rect();
    d.plot = {double(area.left()), double(area.top()), double(area.left() + area.width()),
              double(area.top() + area.height())};
    TFastLineSeriesQR* s = c.Series();
    for (int i = 0; i < s->Count(); ++i)
        d.curve.push_back({c.xAxis->coordToPixel(s->XValue(i)), c.yAxis->coordToPixel(s->YValue(i))});
    for (const TMainGraph::TDrawnMarker& m : lines) {
        tslabels::TMarker t;
        t.Label = m.Label;
        t.At = {m.Line.p1().x(), m.Line.p1().y()};
        t.Line = {m.Line.x1(), m.Line.y1(), m.Line.x2(), m.Line.y2()};
        for (const TMainGraph::TDrawnLabel& l : texts)
            if (l.Text == m.Label)
                t.Text = tslabels::TBox{l.Box.left(), l.Box.top(), l.Box.right(), l.Box.bottom()};
        EXPECT_EQ(t.Text.has_value(), m.Labelled) << m.Label;
        d.markers.push_back(t);
    }
    EXPECT_EQ(texts.size(), std::size_t(std::count_if(lines.begin(), lines.end(),
                                                      [](const auto& m) { return m.Labelled; })));
    return d;
}

// The T-S diagram drawn by `draw` (a repaint, a printout), read while its
// after-draw step runs; the last drawing is the one returned.
TSDrawing drawingOf(TChartQR& c, const std::function<void()>& draw)
{
    std::vector<TSDrawing> drawings;
    const auto hook = c.OnAfterDraw;
    c.OnAfterDraw = [&](QCPPainter& p) { drawings.push_back(readDrawing(c, p)); };
    draw();
    c.OnAfterDraw = hook;
    if (drawings.empty()) {
        ADD_FAILURE() << "nothing drawn";
        return {};
    }
    return drawings.back();
}

// The drawing checked against the cast: a marker for every standard depth
// the cast passes (the point after the second and before the last, inside
// the plot) where it passes it, its line 10 pixels long (times Scale); the
// curve's direction at each; then the labels' faults.
std::vector<std::string> checkDrawing(TSDrawing& d, const std::vector<std::pair<std::string, int>>& passed,
                                      double scale = 1)
{
    std::vector<std::pair<std::string, int>> expected;
    const int n = static_cast<int>(d.curve.size());
    for (const auto& [label, i] : passed) {
        if (i <= 1 || i >= n - 1)
            continue;
        const tslabels::TPoint at = d.curve[i];
        if (at.X >= d.plot.Left - 0.5 && at.X <= d.plot.Right && at.Y >= d.plot.Top - 0.5 && at.Y <= d.plot.Bottom)
            expected.push_back({label, i});
    }
    std::vector<std::string> drawn;
    for (const auto& m : d.markers)
        drawn.push_back(m.Label);
    std::vector<std::string> wanted;
    for (const auto& e : expected)
        wanted.push_back(e.first);
    EXPECT_EQ(drawn, wanted);
    if (drawn != wanted)
        return {};
    for (std::size_t k = 0; k < expected.size(); ++k) {
        tslabels::TMarker& m = d.markers[k];
        const int i = expected[k].second;
        EXPECT_NEAR(m.At.X, d.curve[i].X, 1.0 * scale) << m.Label;
        EXPECT_NEAR(m.At.Y, d.curve[i].Y, 1.0 * scale) << m.Label;
        EXPECT_NEAR(std::hypot(m.Line.X2 - m.Line.X1, m.Line.Y2 - m.Line.Y1), 10 * scale, 1.5 * scale) << m.Label;
        m.Along = {d.curve[i + 1].X - d.curve[i - 1].X, d.curve[i + 1].Y - d.curve[i - 1].Y};
    }
    return tslabels::labelFaults(d.markers, d.curve, d.plot);
}

// The drawing in another pixel grid: every position times `scale`.
TSDrawing scaled(TSDrawing d, double scale)
{
    const auto box = [scale](tslabels::TBox& b) {
        b = {b.Left * scale, b.Top * scale, b.Right * scale, b.Bottom * scale};
    };
    for (tslabels::TPoint& p : d.curve)
        p = {p.X * scale, p.Y * scale};
    box(d.plot);
    for (tslabels::TMarker& m : d.markers) {
        m.At = {m.At.X * scale, m.At.Y * scale};
        m.Line = {m.Line.X1 * scale, m.Line.Y1 * scale, m.Line.X2 * scale, m.Line.Y2 * scale};
        if (m.Text)
            box(*m.Text);
    }
    return d;
}

std::vector<std::string> labelled(const TSDrawing& d)
{
    std::vector<std::string> out;
    for (const auto& m : d.markers)
        if (m.Text)
            out.push_back(m.Label);
    return out;
}

std::string joined(const std::vector<std::string>& texts)
{
    std::string s;
    for (const std::string& t : texts)
        s += (s.empty() ? "" : " ") + t;
    return s;
}

// The windows the T-S diagram is drawn in: large, maximised on a common
// screen, the default, and smaller down to the least the main window takes.
const QSize kTSWindows[] = {QSize(1920, 1080), QSize(1280, 1024), QSize(1000, 760),
                            QSize(900, 650),   QSize(800, 600),   QSize(640, 480)};

// The T-S diagram of the open set in a window of that size, as it is drawn
// on screen (kept as ts_<window>_<points>.png when asked).
TSDrawing tsOnScreen(TForm1& form, QSize window)
{
    form.resize(window);
    if (form.Chart1->AxisMode != amSalinity) {
        form.sbtnGrDepth->click();
        form.findChild<QAction*>("mnuTS2")->trigger();
    }
    QApplication::processEvents();
    TChartQR& c = *form.Chart1;
    EXPECT_EQ(c.AxisMode, amSalinity);
    const TSDrawing d = drawingOf(c, [&c] { c.replot(QCustomPlot::rpImmediateRefresh); });
    if (const char* keep = std::getenv("KV_GRAPH_PNG_DIR"))
        c.grab().save(QString::fromUtf8(keep) + "/ts_" + QString::number(window.width()) + "x" +
                      QString::number(window.height()) + "_" + QString::number(c.Series()->Count()) + ".png");
    return d;
}

// The T-S diagram printed on A4 into a PDF file, as it is drawn for the
// printer; `scale` gives the printer's pixels for one pixel of that drawing.
TSDrawing tsPrinted(TForm1& form, const fs::path& pdf, double& scale)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    TChartQR& c = *form.Chart1;
    bool printed = false;
    const TSDrawing d = drawingOf(c, [&] { printed = PrintMainView(form, printer, false); });
    EXPECT_TRUE(printed);
    EXPECT_GT(fs::exists(pdf) ? fs::file_size(pdf) : 0, 0u);
    scale = double(printer.logicalDpiY()) / c.logicalDpiY();
    EXPECT_GT(scale, 2.0);
    // The printout lays the chart out at the page's size, not the window's.
    EXPECT_NE(d.size, c.size());
    return d;
}

// The sheets the T-S diagram is printed on: A4 and A5, upright and turned.
struct Sheet {
    const char* name;
    QPageSize::PageSizeId size;
    QPageLayout::Orientation orientation;
};
const Sheet kSheets[] = {{"A4 portrait", QPageSize::A4, QPageLayout::Portrait},
                         {"A4 landscape", QPageSize::A4, QPageLayout::Landscape},
                         {"A5 portrait", QPageSize::A5, QPageLayout::Portrait},
                         {"A5 landscape", QPageSize::A5, QPageLayout::Landscape}};

// The faults of the depth labels of the T-S diagram printed on that sheet
// into a PDF file, read on its page as pdftoppm renders it back at `dpi`
// (kept as a PNG file when asked); `file` names the PDF file and the
// rendered page without their extensions.
std::vector<std::string> printedGapFaults(TForm1& form, const fs::path& file, const Sheet& sheet, int dpi = 150)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(sheet.size));
    printer.setPageOrientation(sheet.orientation);
    const fs::path pdf = file.string() + ".pdf";
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    TChartQR& c = *form.Chart1;
    bool printed = false;
    const TSDrawing d = drawingOf(c, [&] { printed = PrintMainView(form, printer, false); });
    EXPECT_TRUE(printed);
    int status = 0;
    kvtest::commandOutput("pdftoppm -r " + std::to_string(dpi) + " -aa no -aaVector no -singlefile '" +
                              pdf.string() + "' '" + file.string() + "'",
                          &status);
    EXPECT_EQ(status, 0);
    const QImage image(QString::fromStdString(file.string() + ".ppm"));
    if (image.isNull())
        return {"no page rendered"};
    if (const char* keep = std::getenv("KV_GRAPH_PNG_DIR"))
        image.save(QString::fromUtf8(keep) + "/ts_printed_" + QString(sheet.name).replace(' ', '_') + ".png");
    // The axis lines are drawn along the plot's first column and last row.
    tsgaps::TLayout layout{{d.plot.Left + 0.5, d.plot.Bottom - 0.5}, double(c.logicalDpiY()), {}};
    double height = 0;
    for (const tslabels::TMarker& m : d.markers)
        if (m.Text) {
            layout.Labels.push_back({m.Label, QRectF(QPointF(m.Text->Left, m.Text->Top),
                                                     QPointF(m.Text->Right, m.Text->Bottom))});
            height = m.Text->Bottom - m.Text->Top;
        }
    if (layout.Labels.size() < 3)
        return {"only " + std::to_string(layout.Labels.size()) + " labels printed"};
    tsgaps::TPage page(image, dpi);
    if (!page.FindAxes())
        return {"no axes found on the page"};
    // The room asked for: an eighth of the text's height, which leaves room
    // for the page's pixels to put a line's edge a pixel either way.
    return page.Faults(layout, height / 8);
}

// The points of a chart's line that are not drawn clear inside its plot: a
// point on the left or bottom edge lies under that axis' line, one past the
// right or top edge is cut off with the plot.
std::vector<int> pointsNotClear(TChartQR* c)
{
    const QRect area = c->axisRect()->rect();
    const QRect clear(QPoint(area.left() + 1, area.top()), QPoint(area.right(), area.bottom() - 1));
    TFastLineSeriesQR* s = c->Series();
    std::vector<int> out;
    for (int i = 0; i < s->Count(); ++i) {
        const QPoint p(static_cast<int>(std::lround(c->xAxis->coordToPixel(s->XValue(i)))),
                       static_cast<int>(std::lround(c->yAxis->coordToPixel(s->YValue(i)))));
        if (!clear.contains(p))
            out.push_back(i);
    }
    return out;
}

} // namespace

// A chart made and left hidden while events run draws itself (its frame
// and axes) when it is first shown.
TEST(ChartFirstShowing, AChartMadeHiddenDrawsWhenFirstShown)
{
    TChartQR chart;
    chart.resize(400, 300);
    QApplication::processEvents();
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    QApplication::processEvents();
    const QImage img = chart.grab().toImage();
    const QRect area = chart.axisRect()->rect();
    ASSERT_GT(area.width(), 100);
    ASSERT_GT(area.height(), 100);
    // The left axis line runs down the plotting area's left edge.
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left() - 2; x <= area.left() + 1; ++x)
            if (qGray(img.pixel(x, y)) < 128)
                ++dark;
    EXPECT_GT(dark, area.height() / 2);
}

TEST_F(MainGraph, TimeGraphShowsTemperatureAndSalinityOnOneTimeAxis)
{
    EXPECT_TRUE(form->sbtnGrTime->isEnabled());
    EXPECT_TRUE(form->sbtnGrDepth->isEnabled());
    EXPECT_TRUE(form->mnuGraph->isEnabled());
    form->sbtnGrTime->click();
    ASSERT_EQ(form->Page(), 1);
    ASSERT_EQ(form->Notebook2->currentIndex(), 2);
    TChartQR* c1 = form->Chart1;
    TChartQR* c2 = form->Chart2;
    EXPECT_EQ(c1->Series()->Count(), 300);
    EXPECT_EQ(c2->Series()->Count(), 300);
    EXPECT_EQ(c1->TitleText, "Temperature (\xC2\xB0" "C)");
    EXPECT_EQ(c2->TitleText, "Salinity\xE2\x80\xB0");
    // 299 s at 1 s: seconds, from 0.
    EXPECT_EQ(c1->FootLine1, "Seconds");
    EXPECT_DOUBLE_EQ(c1->BottomRange().lower, 0);
    EXPECT_DOUBLE_EQ(c1->BottomRange().upper, 299);
    // The left axis covers the data on whole label steps.
    EXPECT_LE(c1->LeftRange().lower, AxisRanges.TempMin);
    EXPECT_GE(c1->LeftRange().upper, AxisRanges.TempMax);
    const double step = c1->LabelStep;
    EXPECT_NEAR(std::remainder(c1->LeftRange().lower, step), 0, 1e-9);
    // Both plotting areas start at the same x.
    EXPECT_EQ(c1->PlotLeft(), c2->PlotLeft());
    const QImage img = render(c1, "time_graph");
    EXPECT_GT(linePixels(c1, img), 300);
    EXPECT_GT(linePixels(c2, render(c2, "time_graph_2")), 300);
}

TEST_F(MainGraph, DepthGraphDrawsTheCastWithoutTurningBack)
{
    form->sbtnGrDepth->click();
    TChartQR* c1 = form->Chart1;
    ASSERT_EQ(c1->AxisMode, amDepth);
    TFastLineSeriesQR* s = c1->Series();
    ASSERT_GT(s->Count(), 20);
    EXPECT_DOUBLE_EQ(s->XValue(0), 0.5);
    // The profile ends at the deepest record (the swell takes it past 12 m).
    EXPECT_GT(AxisRanges.DepthMax, 12.0);
    EXPECT_DOUBLE_EQ(s->XValue(s->Count() - 1), AxisRanges.DepthMax);
    for (int i = 1; i < s->Count(); ++i)
        ASSERT_GT(s->XValue(i), s->XValue(i - 1)) << i;
    // The depth axis from 0 in whole metres (the cast spans 11.5 m).
    EXPECT_DOUBLE_EQ(c1->BottomRange().lower, 0);
    EXPECT_DOUBLE_EQ(c1->BottomRange().upper, AxisRanges.DepthMax);
    EXPECT_EQ(c1->BottomAxis.ValueFormat, "0");
    EXPECT_EQ(c1->FootLine1, "Decibars");
    EXPECT_TRUE(c1->CastLabel);
    EXPECT_TRUE(c1->DownCast);
    EXPECT_EQ(form->Chart2->TitleText, "Salinity\xE2\x80\xB0");
    EXPECT_GT(linePixels(c1, render(c1, "profile")), 200);
}

TEST_F(MainGraph, TSDiagramTakesThePageWithItsStandardDepths)
{
    form->sbtnGrDepth->click();
    auto* ts = form->findChild<QAction*>("mnuTS2");
    ASSERT_NE(ts, nullptr);
    EXPECT_TRUE(ts->isVisible());
    ts->trigger();
    TChartQR* c1 = form->Chart1;
    EXPECT_EQ(form->GraphKind, 3);
    EXPECT_EQ(c1->AxisMode, amSalinity);
    EXPECT_FALSE(form->Chart2->isVisible());
    EXPECT_EQ(c1->FootLine1, "Salinity");
    EXPECT_DOUBLE_EQ(c1->BottomRange().lower, AxisRanges.SalMin);
    std::vector<std::string> labels;
    for (const TGraphMarker& m : GraphMarkers)
        if (m.Point >= 0)
            labels.push_back(m.Label);
    EXPECT_EQ(labels, (std::vector<std::string>{"1", "2", "3", "5", "7", "10"}));
    QApplication::processEvents();
    EXPECT_GT(linePixels(c1, render(c1, "ts_diagram")), 200);
}

TEST_F(MainGraph, ZoomScrollAndUndoMoveBothCharts)
{
    form->sbtnGrTime->click();
    TChartQR* c1 = form->Chart1;
    TChartQR* c2 = form->Chart2;
    // Unzoomed charts do not scroll.
    c1->ScrollBottom(50, 150);
    EXPECT_DOUBLE_EQ(c1->BottomRange().upper, 299);

    const QRect area = c1->axisRect()->rect();
    const int x100 = static_cast<int>(c1->xAxis->coordToPixel(100));
    const int x200 = static_cast<int>(c1->xAxis->coordToPixel(200));
    c1->ZoomToRect(QRect(QPoint(x100, area.top() + 5), QPoint(x200, area.bottom() - 5)));
    EXPECT_TRUE(c1->Zoomed && c2->Zoomed);
    EXPECT_NEAR(c1->BottomRange().lower, 100, 1.0);
    EXPECT_NEAR(c1->BottomRange().upper, 200, 1.0);
    EXPECT_DOUBLE_EQ(c2->BottomRange().lower, c1->BottomRange().lower);
    EXPECT_DOUBLE_EQ(c2->BottomRange().upper, c1->BottomRange().upper);
    // The left axis is ranged to the data all the same.
    EXPECT_LE(c1->LeftRange().lower, AxisRanges.TempMin);

    // Scrolling past the last point stops with it at the right edge.
    const double width = c1->BottomRange().size();
    c1->ScrollBottom(250, 250 + width);
    EXPECT_NEAR(c1->BottomRange().upper, 299, 1e-9);
    EXPECT_NEAR(c1->BottomRange().lower, 299 - width, 1e-9);
    EXPECT_NEAR(c2->BottomRange().upper, 299, 1e-9);

    c2->UndoZoom();
    EXPECT_FALSE(c1->Zoomed || c2->Zoomed);
    EXPECT_DOUBLE_EQ(c1->BottomRange().lower, 0);
    EXPECT_DOUBLE_EQ(c1->BottomRange().upper, 299);
    EXPECT_DOUBLE_EQ(c2->BottomRange().upper, 299);
}

TEST_F(MainGraph, RightDragScrollsWithoutThePopupMenu)
{
    form->sbtnGrTime->click();
    TChartQR* c1 = form->Chart1;
    const QRect area = c1->axisRect()->rect();
    const QPoint a(area.left() + 40, area.top() + 20), b(area.left() + 300, area.top() + 200);
    QTest::mousePress(c1, Qt::LeftButton, {}, a);
    // The magnifier, its lens' centre on the pointer, while the left button drags.
    EXPECT_EQ(c1->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(c1->cursor().hotSpot(), QPoint(12, 12));
    QTest::mouseMove(c1, b);
    QTest::mouseRelease(c1, Qt::LeftButton, {}, b);
    EXPECT_FALSE(c1->testAttribute(Qt::WA_SetCursor));
    ASSERT_TRUE(c1->Zoomed);
    const double before = c1->BottomRange().lower;

    bool popped = false;
    QObject::connect(form->Notebook1, &QWidget::customContextMenuRequested, [&popped] { popped = true; });
    const QPoint from(area.center());
    QTest::mousePress(c1, Qt::RightButton, {}, from);
    EXPECT_EQ(c1->cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseMove(c1, from + QPoint(-60, 0));
    QTest::mouseRelease(c1, Qt::RightButton, {}, from + QPoint(-60, 0));
    EXPECT_GT(c1->BottomRange().lower, before);
    EXPECT_FALSE(popped);
    // A right click that does not scroll opens it.
    QTest::mousePress(c1, Qt::RightButton, {}, from);
    QTest::mouseRelease(c1, Qt::RightButton, {}, from);
    EXPECT_TRUE(popped);
    form->PopupMenu1->close();
}

// A right-drag is no click: once the pointer has moved the drag distance it
// opens no menu at its release, though the chart did not move because it
// lay against its scroll limit or was not zoomed. A right click, even one
// that trembles by a pixel, still opens it.
TEST_F(MainGraph, RightDragOpensNoMenuThoughTheChartCannotScroll)
{
    form->sbtnGrTime->click();
    TChartQR* c1 = form->Chart1;
    int popped = 0;
    QObject::connect(form->Notebook1, &QWidget::customContextMenuRequested, [&popped] { ++popped; });
    const QRect area = c1->axisRect()->rect();
    const QPoint middle = area.center();
    const int far = 3 * QApplication::startDragDistance();
    const auto rightDrag = [&](QPoint from, QPoint to) {
        QTest::mousePress(c1, Qt::RightButton, {}, from);
        for (int k = 1; k <= 4; ++k)
            QTest::mouseMove(c1, from + (to - from) * k / 4);
        QTest::mouseRelease(c1, Qt::RightButton, {}, to);
        if (form->PopupMenu1->isVisible())
            form->PopupMenu1->close();
    };

    // Not zoomed: the chart does not scroll, and the drag opens no menu.
    rightDrag(middle, middle + QPoint(-far, 0));
    EXPECT_FALSE(c1->Zoomed);
    EXPECT_EQ(popped, 0);

    // Zoomed into 100..200 s, then dragged to the end of the data and on
    // against it: the chart stays at the end, and no drag opens the menu.
    const int x100 = static_cast<int>(c1->xAxis->coordToPixel(100));
    const int x200 = static_cast<int>(c1->xAxis->coordToPixel(200));
    c1->ZoomToRect(QRect(QPoint(x100, area.top() + 5), QPoint(x200, area.bottom() - 5)));
    ASSERT_TRUE(c1->Zoomed);
    for (int k = 0; k < 3; ++k)
        rightDrag(QPoint(area.right() - 5, middle.y()), QPoint(area.left() + 5, middle.y()));
    EXPECT_NEAR(c1->BottomRange().upper, 299, 1e-9);
    const QCPRange atLimit = c1->BottomRange();
    rightDrag(middle, middle + QPoint(-far, 0));
    EXPECT_DOUBLE_EQ(c1->BottomRange().lower, atLimit.lower);
    EXPECT_DOUBLE_EQ(c1->BottomRange().upper, atLimit.upper);
    EXPECT_EQ(popped, 0);

    // A right click opens it, at the limit too and with a tremble of a pixel.
    rightDrag(middle, middle);
    EXPECT_EQ(popped, 1);
    rightDrag(middle, middle + QPoint(-1, 0));
    EXPECT_EQ(popped, 2);
}

TEST_F(MainGraph, DoubleClickOpensTheListAtThatMeasurement)
{
    form->sbtnGrTime->click();
    TChartQR* c1 = form->Chart1;
    const QPoint at(static_cast<int>(std::lround(c1->xAxis->coordToPixel(120))), c1->axisRect()->rect().center().y());
    const double x = c1->xAxis->pixelToCoord(at.x());
    QTest::mouseDClick(c1, Qt::LeftButton, {}, at);
    EXPECT_EQ(form->Page(), 3);
    EXPECT_EQ(form->ListTopRow, static_cast<int>(std::nearbyint(x)));

    // A set without time steps: a double-click is ignored.
    form->sbtnGrTime->click();
    SelInterval = 0;
    QTest::mouseDClick(c1, Qt::LeftButton, {}, at);
    EXPECT_EQ(form->Page(), 1);
}

TEST_F(MainGraph, OneSelectedMeasurementIsNoGraph)
{
    form->sbtnGrTime->click();
    SelFirst = SelLast = 10;
    fstest::resetPrompt();
    form->RefreshViews();
    EXPECT_EQ(form->Page(), 3);
    EXPECT_EQ(fstest::shown(), (std::vector<std::string>{"Only 1 measurement selected. Graphic display not possible."}));
}

TEST_F(DeepTSDiagram, SalinityIsLabelledInTenthsAndDepthLabelsNeverOverlap)
{
    form->sbtnGrDepth->click();
    auto* ts = form->findChild<QAction*>("mnuTS2");
    ASSERT_NE(ts, nullptr);
    ts->trigger();
    QApplication::processEvents();
    TChartQR* c1 = form->Chart1;
    ASSERT_EQ(c1->AxisMode, amSalinity);
    c1->replot();

    // Salinity spans 34.0 to 35.4: labels on whole tenths ("0.0"), several
    // of them, evenly apart, 35.0 among them.
    std::vector<double> values;
    for (const QString& l : c1->xAxis->tickVectorLabels()) {
        const std::string t = l.toStdString();
        ASSERT_EQ(t.size(), 4u) << t;
        ASSERT_EQ(t[2], '.') << t;
        values.push_back(std::stod(t));
    }
    ASSERT_GE(values.size(), 5u);
    EXPECT_NE(std::find(values.begin(), values.end(), 35.0), values.end());
    for (std::size_t i = 2; i < values.size(); ++i)
        EXPECT_NEAR(values[i] - values[i - 1], values[1] - values[0], 1e-9);
    EXPECT_GE(values.front(), AxisRanges.SalMin - 0.05);
    EXPECT_LE(values.back(), AxisRanges.SalMax + 0.2);

    // Every standard depth from 1 to 175 m has its marker; the labels drawn
    // cover none of each other, and the well spread shallow ones are all there.
    std::vector<std::string> markers;
    for (const TGraphMarker& m : GraphMarkers)
        if (m.Point >= 0)
            markers.push_back(m.Label);
    ASSERT_GE(markers.size(), 20u);
    const std::vector<TMainGraph::TDrawnLabel> drawn = drawnLabels(*c1, "ts_deep");
    for (std::size_t i = 0; i < drawn.size(); ++i)
        for (std::size_t j = i + 1; j < drawn.size(); ++j)
            EXPECT_FALSE(drawn[i].Box.intersects(drawn[j].Box)) << drawn[i].Text << " and " << drawn[j].Text;
    // Nor do they cover the axes' own labels left of and below the plot.
    const QRect area = c1->axisRect()->rect();
    for (const auto& d : drawn) {
        EXPECT_GE(d.Box.left(), area.left() - 1) << d.Text;
        EXPECT_LE(d.Box.bottom(), area.bottom() + 1) << d.Text;
    }
    std::vector<std::string> texts;
    for (const auto& d : drawn)
        texts.push_back(d.Text);
    for (const char* shallow : {"1", "2", "3", "5", "7", "10"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), shallow), texts.end()) << shallow;
    EXPECT_LT(texts.size(), markers.size()) << "the crowded deep end keeps fewer labels";
}

// Where the curve crowds its markers, every marker is drawn and the labels
// drawn never cover each other, in small windows and large.
TEST_F(DeepTSDiagram, DeepEndLabelsNeverCoverEachOther)
{
    for (const QSize window : {QSize(640, 480), QSize(800, 600), QSize(1000, 760), QSize(1280, 900)}) {
        SCOPED_TRACE(std::to_string(window.width()) + " x " + std::to_string(window.height()));
        std::vector<TMainGraph::TDrawnMarker> markers;
        const auto drawn = tsLabels(window, "ts_deep_" + QString::number(window.width()), &markers);
        ASSERT_GE(drawn.size(), 6u);
        for (std::size_t i = 0; i < drawn.size(); ++i)
            for (std::size_t j = i + 1; j < drawn.size(); ++j)
                EXPECT_FALSE(drawn[i].Box.intersects(drawn[j].Box)) << drawn[i].Text << " and " << drawn[j].Text;
        EXPECT_GT(markers.size(), drawn.size()) << "the crowded deep end has markers without labels";
    }
}

// The deep end (30 m) lies in the top left corner, under the title: no
// label covers the title or the foot, whatever the window's width. Where the
// window is wide enough for the label of 30 m to stand clear of the left
// axis' ticks too, it is there, below the title.
TEST_F(InversionTSDiagram, DepthLabelsLeaveTheTitleAndFootReadable)
{
    for (const int width : {640, 800, 1000}) {
        SCOPED_TRACE(width);
        const auto drawn = tsLabels(QSize(width, 600), "ts_inversion_" + QString::number(width));
        std::vector<std::string> texts;
        for (const auto& d : drawn)
            texts.push_back(d.Text);
        if (width == 1000)
            EXPECT_NE(std::find(texts.begin(), texts.end(), "30"), texts.end());
        const auto boxes = form->Chart1->TextBoxes();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].Text.toStdString(), "Temperature (\xC2\xB0" "C)");
        EXPECT_EQ(boxes[1].Text.toStdString(), "Salinity");
        for (const auto& t : boxes)
            for (const auto& d : drawn)
                EXPECT_FALSE(d.Box.intersects(QRectF(t.Box))) << d.Text << " over " << t.Text.toStdString();
    }
}

// Every point of the cast is drawn inside the plot, clear of the axis lines,
// in the time graph, the depth profiles and the T-S diagram alike, though the
// cast's limits lie on the ends of the axes' ranges.
TEST_F(UniformDeepWater, PointsOnTheAxisLimitsAreDrawnInsideThePlot)
{
    struct View {
        const char* name;
        std::function<void()> show;
        std::vector<TChartQR*> charts;
    } views[] = {
        {"time graph", [this] { form->sbtnGrTime->click(); }, {form->Chart1, form->Chart2}},
        {"depth profiles", [this] { form->sbtnGrDepth->click(); }, {form->Chart1, form->Chart2}},
        {"T-S diagram", [this] { form->sbtnGrDepth->click(); form->findChild<QAction*>("mnuTS2")->trigger(); },
         {form->Chart1}},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        v.show();
        QApplication::processEvents();
        for (TChartQR* c : v.charts) {
            c->replot();
            ASSERT_GT(c->Series()->Count(), 200);
            const std::vector<int> hidden = pointsNotClear(c);
            EXPECT_TRUE(hidden.empty()) << c->TitleText << ": " << hidden.size() << " points on or past an edge, the first "
                                        << hidden.front();
        }
    }
}

// The salinity axis of the T-S diagram runs from the smallest to the largest
// salinity of the cast, 34.0 to 34.9, labelled in tenths within that range,
// and draws both three pixels inside its ends: the deep part of the cast
// along 34.9 is drawn whole, from 4.5 down to 2.0 degrees, with its depth
// labels.
TEST_F(UniformDeepWater, TSDiagramShowsTheDeepWaterOnTheLargestSalinity)
{
    TChartQR* c = showTSDiagram();
    ASSERT_EQ(c->AxisMode, amSalinity);
    const QRect area = c->axisRect()->rect();
    // The axis maps its range onto the plot from left() to left() + width().
    EXPECT_NEAR(c->xAxis->coordToPixel(34.0), area.left() + 3, 1e-6);
    EXPECT_NEAR(c->xAxis->coordToPixel(34.9), area.left() + area.width() - 3, 1e-6);
    EXPECT_LT(c->xAxis->range().lower, 34.0);
    EXPECT_GT(c->xAxis->range().upper, 34.9);
    for (const QString& l : c->xAxis->tickVectorLabels()) {
        const std::string t = l.toStdString();
        ASSERT_EQ(t.size(), 4u) << t;
        const double value = std::stod(t);
        EXPECT_GE(value, 34.0 - 1e-9) << t;
        EXPECT_LE(value, 34.9 + 1e-9) << t;
    }

    // The column of 34.9 carries the line over all of the deep part (drawn
    // here without the depth labels, whose lines start on it).
    const auto labelling = c->OnAfterDraw;
    c->OnAfterDraw = nullptr;
    const QImage img = render(c, "ts_deep_max");
    c->OnAfterDraw = labelling;
    const int x = static_cast<int>(std::lround(c->xAxis->coordToPixel(34.9)));
    const int top = static_cast<int>(std::lround(c->yAxis->coordToPixel(4.5)));
    const int bottom = static_cast<int>(std::lround(c->yAxis->coordToPixel(2.0)));
    ASSERT_GT(bottom - top, 40);
    // (The bottom axis' tick at 34.9 covers the line's last rows.)
    const int last = std::min(bottom - 1, area.bottom() - c->xAxis->tickLengthIn() - 1);
    std::vector<int> missing;
    for (int y = top + 1; y <= last; ++y) {
        const QColor p = img.pixelColor(x, y);
        if (!(p.red() > 200 && p.green() < 80 && p.blue() < 80))
            missing.push_back(y);
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " of " << last - top << " rows without the line";

    // The deep water begins at 126.6 m: the standard depths from 150 m on
    // mark it, crowded together; some of them are labelled.
    std::vector<std::string> deep;
    for (const TMainGraph::TDrawnLabel& d : drawnLabels(*c, "ts_deep_max_labels"))
        if (std::stoi(d.Text) >= 150)
            deep.push_back(d.Text);
    EXPECT_GE(deep.size(), 2u);
}

// With standard depths 50 m apart below 200 m, the deep part of the cast,
// which runs straight down along its largest salinity, carries its markers
// 350, 400 and 450 about a line and a quarter apart: each gets its marker and
// its label, though they lie closer than a line and a half. Every standard
// depth the cast passes is marked where the cast passes it (the first point
// deeper than it), and no two labels cover each other.
TEST_F(UniformDeepWater, EveryStandardDepthIsMarkedAndLabelledWhereItsTextFits)
{
    StdDepths = {1,   2,   3,   5,   7,   10,  15,  20,  25,   30,   40,   50,   60,   70,   80,   90,  100,
                 125, 150, 200, 250, 300, 350, 400, 450, 500, 600, 700, 800, 900, 1000, 1100, 1200};
    form->resize(1000, 880);
    TChartQR* c = showTSDiagram();
    ASSERT_EQ(c->AxisMode, amSalinity);
    std::vector<TMainGraph::TDrawnMarker> markers;
    QImage img;
    const std::vector<TMainGraph::TDrawnLabel> drawn = drawnLabels(*c, "ts_deep_max_50m", &markers, &img);

    // Where each standard depth is passed: the first record deeper than it;
    // its marker is drawn for a point after the second and before the last.
    const QRect area = c->axisRect()->rect();
    std::vector<std::pair<std::string, QPointF>> expected;
    for (const int32_t d : StdDepths) {
        int i = 0;
        while (i < 900 && !(depth(i) > d))
            ++i;
        if (i <= 1 || i >= 899)
            continue;
        const QPointF at(c->xAxis->coordToPixel(salinity(i)), c->yAxis->coordToPixel(temperature(i)));
        if (area.contains(at.toPoint()))
            expected.push_back({std::to_string(d), at});
    }
    ASSERT_EQ(expected.size(), 24u);  // 2 .. 450 (1 lies on the second point)
    ASSERT_EQ(markers.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const auto& [label, at] = expected[k];
        SCOPED_TRACE(label);
        EXPECT_EQ(markers[k].Label, label);
        EXPECT_NEAR(markers[k].Line.p1().x(), at.x(), 1.0);
        EXPECT_NEAR(markers[k].Line.p1().y(), at.y(), 1.0);
        EXPECT_NEAR(markers[k].Line.length(), 10, 1.5);
        // The marker's line is on the picture: along its outer half, away
        // from the curve, a dark pixel at (or beside) every step.
        int dark = 0;
        for (int step = 5; step <= 10; ++step) {
            const QPoint p = markers[k].Line.pointAt(step / 10.0).toPoint();
            int darkest = 255;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    darkest = std::min(darkest, qGray(img.pixel(p + QPoint(dx, dy))));
            dark += darkest < 100;
        }
        EXPECT_EQ(dark, 6);
    }

    // 350, 400 and 450 lie a line and a quarter apart and are all labelled.
    const auto at = [&](const std::string& label) {
        for (const auto& e : expected)
            if (e.first == label)
                return e.second;
        ADD_FAILURE() << label << " is not marked";
        return QPointF();
    };
    ASSERT_FALSE(drawn.empty());
    const double text = drawn.front().Box.height();
    for (const auto& [upper, lower] : {std::pair{"350", "400"}, std::pair{"400", "450"}}) {
        const double apart = at(lower).y() - at(upper).y();
        EXPECT_GT(apart, text) << upper << " to " << lower;
        EXPECT_LT(apart, 1.5 * text) << upper << " to " << lower;
    }
    std::vector<std::string> texts;
    for (const auto& d : drawn)
        texts.push_back(d.Text);
    for (const char* deep : {"350", "400", "450"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), deep), texts.end()) << deep;
    for (std::size_t i = 0; i < drawn.size(); ++i)
        for (std::size_t j = i + 1; j < drawn.size(); ++j)
            EXPECT_FALSE(drawn[i].Box.intersects(drawn[j].Box)) << drawn[i].Text << " and " << drawn[j].Text;
}
// The standard-depth labels of the straight T-S curve of a cast to 5000
// dbar, whose markers lie close together, in windows from large to small:
// every standard depth the cast passes is marked where it passes it; no
// label covers another label, a marker's line or the curve; on each side of
// the curve the labels read in depth order (a label that cannot stay on its
// side goes across the curve, never along it beside the next marker).
TEST_F(UniformCastTo5000, StandardDepthLabelsReadInOrderAndCoverNothing)
{
    const auto passed = passedDepths([](int i) { return 0.5 + 4999.5 * i / 1999; }, 2000);
    for (const QSize window : kTSWindows) {
        SCOPED_TRACE(std::to_string(window.width()) + " x " + std::to_string(window.height()));
        TSDrawing d = tsOnScreen(*form, window);
        const auto faults = checkDrawing(d, passed);
        EXPECT_TRUE(faults.empty()) << tslabels::faultText(faults);
        // Labels stand on both sides of the line: where one side is taken,
        // the next label goes across.
        int sides[2] = {0, 0};
        for (const tslabels::TMarker& m : d.markers)
            if (m.Text)
                ++sides[tslabels::sideOf(m) > 0];
        EXPECT_GE(sides[0] + sides[1], 4) << joined(labelled(d));
        EXPECT_GE(sides[0], 1) << joined(labelled(d));
        EXPECT_GE(sides[1], 1) << joined(labelled(d));
    }
}

// The crowded deep end of a cast to 200 m by the same rule, in the same
// windows; the well spread shallow depths keep all their labels.
TEST_F(DeepTSDiagram, StandardDepthLabelsReadInOrderAndCoverNothing)
{
    const auto passed = passedDepths([](int i) { return 0.5 + 199.5 * i / 399; }, 400);
    for (const QSize window : kTSWindows) {
        SCOPED_TRACE(std::to_string(window.width()) + " x " + std::to_string(window.height()));
        TSDrawing d = tsOnScreen(*form, window);
        const auto faults = checkDrawing(d, passed);
        EXPECT_TRUE(faults.empty()) << tslabels::faultText(faults);
        const std::vector<std::string> texts = labelled(d);
        for (const char* shallow : {"1", "2", "3", "5", "7", "10"})
            EXPECT_NE(std::find(texts.begin(), texts.end(), shallow), texts.end()) << shallow << ": " << joined(texts);
    }
}

// Printed, the T-S diagram of either cast places its labels by the same
// rule on the page's own layout, checked in the printer's pixels.
TEST_F(UniformCastTo5000, PrintedLabelsReadInOrderAndCoverNothing)
{
    tsOnScreen(*form, QSize(1000, 760));
    double scale = 1;
    TSDrawing d = scaled(tsPrinted(*form, dir / "ts_uniform.pdf", scale), scale);
    const auto faults = checkDrawing(d, passedDepths([](int i) { return 0.5 + 4999.5 * i / 1999; }, 2000), scale);
    EXPECT_TRUE(faults.empty()) << tslabels::faultText(faults);
    EXPECT_GE(labelled(d).size(), 4u) << joined(labelled(d));
}

TEST_F(DeepTSDiagram, PrintedLabelsReadInOrderAndCoverNothing)
{
    tsOnScreen(*form, QSize(1000, 760));
    double scale = 1;
    TSDrawing d = scaled(tsPrinted(*form, dir / "ts_crowded.pdf", scale), scale);
    const auto faults = checkDrawing(d, passedDepths([](int i) { return 0.5 + 199.5 * i / 399; }, 400), scale);
    EXPECT_TRUE(faults.empty()) << tslabels::faultText(faults);
    const std::vector<std::string> texts = labelled(d);
    for (const char* shallow : {"1", "2", "3", "5", "7", "10"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), shallow), texts.end()) << shallow << ": " << joined(texts);
}

// Printed on A4 and A5, upright and turned, and read back from the page:
// every depth label stands clear of the axis lines, of the ticks they carry
// into the plot and of the other labels. The deep water of this cast runs
// down the right end of the salinity axis and its shallow depths start at
// the temperature axis' top, where their labels crowd by the ticks and by
// each other.
TEST_F(UniformDeepWater, PrintedLabelsStandClearOfTheAxesAndOfEachOther)
{
    showTSDiagram();
    for (const Sheet& sheet : kSheets) {
        SCOPED_TRACE(sheet.name);
        const auto faults = printedGapFaults(*form, dir / "ts_sheet", sheet);
        EXPECT_TRUE(faults.empty()) << tslabels::faultText(faults);
    }
}

// The shallow depths of this cast crowd into the corner by the temperature
// axis: on A5 upright the label of 300 m stood over the axis line and its
// tick, and read "B00".
TEST_F(UniformCastTo5000, PrintedLabelsStandClearOfTheAxesAndOfEachOther)
{
    tsOnScreen(*form, QSize(1000, 760));
    const auto faults = printedGapFaults(*form, dir / "ts_sheet", kSheets[2]);
    EXPECT_TRUE(faults.empty()) << tslabels::faultText(faults);
}
