/*
 * Drives the form's two main charts and its print chart. The constructor colours them and routes
 * each chart's zoom, scroll, mouse and draw callbacks to member handlers. InstallMainGraph creates
 * one instance per form and registers hooks on form.graphs that refresh the charts, check the
 * selection, set unit text and apply menu state. BuildMainGraph resets both charts, asks PlanGraph
 * for a plan and plots it. Zooming or scrolling either chart is mirrored on the other's bottom
 * axis. The mouse handlers share Press and ChartScrolled, so a right-drag can suppress the context
 * menu that follows it.
 */
#include "terminal/ui/graphs/main_graph.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "platform/prompt.h"
#include "terminal/data/globals.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/ui/core/graphs/chart_rules.h"
#include "terminal/ui/core/graphs/param_graphs.h"
#include "terminal/ui/core/main_settings.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/graphs/chart_qr.h"
#include "terminal/ui/graphs/graph_cursors.h"
#include "terminal/ui/main_window.h"

using namespace kvdata;

namespace kvui {

namespace {

// The object's address as an integer, used to identify the form and the sender to CallVytNative.
intptr_t handle(const QObject* o) { return reinterpret_cast<intptr_t>(o); }

// True only when page 1 and Notebook2's third tab (index 2) are showing. The refresh, the
// selection check and the pop-up menu state depend on this.
bool chartPageShown(const TForm1& f) { return f.Page() == 1 && f.Notebook2->currentIndex() == 2; }

// Applies one chart's part of a plan. Untouched leaves the chart as BuildMainGraph reset it, and
// Hidden hides it. Plotted sets the points, title and left axis, and labels the bottom axis in
// whole steps of 1.
void plot(TChartQR& c, const TChartPlan& plan)
{
    switch (plan.State) {
    case TChartPlan::Untouched:
        return;
    case TChartPlan::Hidden:
        c.SetChartVisible(false);
        return;
    case TChartPlan::Plotted:
        break;
    }
    c.Series(0)->SetPoints(plan.Points.X, plan.Points.Y);
    c.DownCast = plan.DownCast;
    c.SetTitleText(plan.Title);
    c.LeftAxis.Increment = plan.Increment;
    c.LeftAxis.ValueFormat = plan.Format;
    c.BottomAxis.Increment = 1;
    c.BottomAxis.ValueFormat = "0";
    c.SetLeftAxisRange(plan.Min, plan.Max);
}

} // namespace

// Red is in the low byte, green in the next and blue in the third. Any bit in the top byte selects
// the system colour instead. For example, 0x0000FF gives (255,0,0) and 0xFF000000 gives the system
// colour.
QColor settingsColour(uint32_t c, const QColor& system)
{
    if (c & 0xFF000000u)
        return system;
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// GraphColors[1] sets the background (falling back to the button face) and GraphColors[2] the
// curve (falling back to red) on all three charts. The date grid applies to chart1 only.
TMainGraph::TMainGraph(TForm1& form) : QObject(&form), form_(form), chart1_(form.Chart1), chart2_(form.Chart2)
{
    setObjectName("MainGraph");
    const MainSettings& s = form.core.Settings;
    const QColor face = form.palette().color(QPalette::Button);
    for (TChartQR* c : {chart1_, chart2_, form.ChartPrint}) {
        c->setBackground(settingsColour(s.GraphColors[1], face));
        c->Series(0)->SetColor(settingsColour(s.GraphColors[2], Qt::red));
    }
    chart1_->DateGridVisible = s.DateGridVisible;

    for (TChartQR* c : {chart1_, chart2_}) {
        // Each lambda captures its own chart, so the shared handler knows which of the two fired.
        c->OnZoom = [this, c] { ChartZoom(c); };
        c->OnUndoZoom = [this] { ChartUndoZoom(); };
        c->OnAllowScroll = [this, c](bool h, double lo, double hi) { return ChartAllowScroll(c, h, lo, hi); };
        c->OnScroll = [this, c] { ChartScroll(c); };
        c->OnMouseDown = [this, c](QMouseEvent* e) { ChartMouseDown(c, e); };
        c->OnMouseMove = [this, c](QMouseEvent* e) { ChartMouseMove(c, e); };
        c->OnMouseUp = [this, c](QMouseEvent* e) { ChartMouseUp(c, e); };
        c->OnContextPopup = [this] { return ChartContextPopup(); };
        c->OnDblClick = [this, c](QMouseEvent* e) { ChartDblClick(c, e); };
    }
    // Only chart1 gets the before-draw hook, because it pushes chart1's bottom increment onto
    // chart2.
    chart1_->OnBeforeDrawChart = [this] { Chart1BeforeDrawChart(); };
    chart1_->OnAfterDraw = [this](QCPPainter& p) { ChartAfterDraw(chart1_, p); };
    // The print chart gets only the after-draw hook, so T-S markers are drawn when printing too.
    form.ChartPrint->OnAfterDraw = [this](QCPPainter& p) { ChartAfterDraw(form_.ChartPrint, p); };
    buildMenus();
}

// Gives chart2 for chart1, and chart1 for any other chart.
TChartQR* TMainGraph::other(TChartQR* c) const { return c == chart1_ ? chart2_ : chart1_; }

// ---- the refresh -------------------------------------------------------------------------------

void TMainGraph::NotifyCharts()
{
    // A DepthMode of 1 or more labels depth in meters; anything lower labels it in decibars.
    const std::string unit = DepthMode >= 1 ? "Meters" : "Decibars";
    for (TChartQR* c : {chart1_, chart2_, form_.ChartPrint})
        c->DepthUnitText = unit;
}

void TMainGraph::CheckGraphSelection()
{
    // Acts only when the chart page shows a valid selection of exactly one record (SelFirst ==
    // SelLast). It moves to page 3 before the error is shown.
    if (!chartPageShown(form_) || !SelectionValid || SelFirst != SelLast)
        return;
    form_.SetPage(3);
    platform::Message m;
    m.text = "Only 1 measurement selected. Graphic display not possible.";
    m.icon = platform::Icon::Error;
    platform::prompt().ask(m);
}

void TMainGraph::BuildMainGraph()
{
    if (!chartPageShown(form_))
        return;
    TChartQR* charts[] = {chart1_, chart2_};
    // BeginUpdate is called only if the chart is not already updating. The loop further down calls
    // EndUpdate until IsUpdating is false, which also closes levels that were opened elsewhere.
    for (TChartQR* c : charts)
        if (!c->IsUpdating())
            c->BeginUpdate();
    for (TChartQR* c : charts) {
        // Reset: the bottom axis is fixed at 0 with an automatic maximum, the left axis is fully
        // automatic, the zoom is off, the series is empty and the left range is 0..0. A chart the
        // plan leaves Untouched therefore shows empty.
        c->BottomAxis.Minimum = 0;
        c->BottomAxis.Maximum = 1;
        c->BottomAxis.Automatic = c->BottomAxis.AutomaticMaximum = true;
        c->BottomAxis.AutomaticMinimum = false;
        c->BottomAxis.Inverted = false;
        c->LeftAxis.Automatic = c->LeftAxis.AutomaticMinimum = c->LeftAxis.AutomaticMaximum = true;
        c->LeftAxis.Inverted = false;
        c->Zoomed = false;
        c->Series(0)->Clear();
        c->SetChartVisible(true);
        c->SetTitleText("");
        c->SetLeftAxisRange(0, 0);
    }

    // Without loaded records and a valid selection, both charts stay in the reset state.
    const bool drawable = RecordsLoaded && SelectionValid;
    if (form_.GraphMode == 0) {
        chart1_->AxisMode = amTime;
        // A SelInterval of 0 falls back to a time step of 0.2.
        chart1_->TimeStep = SelInterval == 0 ? 0.2 : SelInterval;
        chart2_->AxisMode = chart1_->AxisMode;
        chart2_->TimeStep = chart1_->TimeStep;
        if (drawable) {
            const TGraphPlan plan = PlanGraph(0, form_.GraphKind);
            plot(*chart1_, plan.Chart1);
            plot(*chart2_, plan.Chart2);
        }
    } else {
        chart1_->AxisMode = amDepth;
        chart1_->TimeStep = 1.0;
        // Declared outside the if, so TSDiagram can still be read when nothing was planned.
        TGraphPlan plan;
        if (drawable) {
            plan = PlanGraph(1, form_.GraphKind);
            plot(*chart1_, plan.Chart1);
            plot(*chart2_, plan.Chart2);
        }
        if (plan.TSDiagram) {
            // Salinity from the data's own minimum, as undoing a zoom gives it,
            // labelled in tenths like every other value axis.
            chart1_->AxisMode = amSalinity;
            chart1_->BottomAxis.AutomaticMinimum = true;
            chart1_->BottomAxis.Increment = 0.1;
            chart1_->BottomAxis.ValueFormat = "0.0";
        }
        // Chart2 copies the mode only after the T-S decision, so both charts agree on amSalinity.
        chart2_->AxisMode = chart1_->AxisMode;
        chart2_->TimeStep = chart1_->TimeStep;
        // Only depth graphs get a bottom scale computed from the depth range. The same scale is
        // applied to both charts.
        if (chart1_->AxisMode == amDepth) {
            const TBottomScale s = DepthBottomScale(AxisRanges.DepthMin, AxisRanges.DepthMax, RecordsLoaded);
            for (TChartQR* c : charts) {
                c->BottomAxis.Increment = s.Increment;
                c->BottomAxis.ValueFormat = s.Format;
                c->BottomAxis.SetMinMax(s.Min, s.Max);
            }
        }
    }
    for (TChartQR* c : charts)
        while (c->IsUpdating())
            c->EndUpdate();

    // Both plotting areas start at the same x.
    for (TChartQR* c : charts)
        c->SetMinimumPlotLeft(0);
    // After resetting to 0, each chart reports its natural plot left, and the larger value is
    // applied to both. A hidden chart2 is not counted. For example, 60 and 72 pixels give 72 for
    // both.
    int left = chart1_->PlotLeft();
    if (chart2_->ChartVisible())
        left = std::max(left, chart2_->PlotLeft());
    for (TChartQR* c : charts) {
        c->SetMinimumPlotLeft(left);
        c->Repaint();
    }
    LayoutCharts();
}

// Hides chart2 whenever chart1 is in salinity mode, and shows it otherwise.
void TMainGraph::LayoutCharts()
{
    // The T-S diagram has the page to itself.
    chart2_->setVisible(chart1_->AxisMode != amSalinity);
}

// ---- zooming and scrolling ------------------------------------------------------------------------

void TMainGraph::ChartZoom(TChartQR* z)
{
    // The zoomed chart's ranges and series extent go to ZoomRange. On z's left axis, the result
    // either sets a new minimum and keeps the old upper bound, or freezes the current range by
    // turning Automatic off.
    const TSeriesExtent e = z->Series(0)->Extent();
    const QCPRange b = z->BottomRange(), l = z->LeftRange();
    const TZoomResult r =
        ZoomRange(z->AxisMode, b.lower, b.upper, z->FixedIncrement, e, l.lower, l.upper, z->LeftAxis.Increment);
    if (r.LeftMinimumSet)
        z->LeftAxis.SetMinMax(r.LeftMinimum, l.upper);
    else
        z->LeftAxis.Automatic = false;
    // The bottom range is applied to both charts, so they stay aligned in time or depth.
    for (TChartQR* c : {chart1_, chart2_}) {
        c->BottomAxis.SetMinMax(r.Lo, r.Hi);
        c->Zoomed = true;
    }
    // Chart1 recomputes the bottom unit, and chart2 copies its increment and format. This keeps
    // the labels matching even when chart2 was the one zoomed.
    chart1_->UpdateBottomAxisUnit();
    chart2_->BottomAxis.Increment = chart1_->BottomAxis.Increment;
    chart2_->BottomAxis.ValueFormat = chart1_->BottomAxis.ValueFormat;
    // Only the charts other than z are repainted here.
    if (z != chart1_)
        chart1_->Repaint();
    if (z != chart2_)
        chart2_->Repaint();
}

void TMainGraph::ChartUndoZoom()
{
    TChartAxis& b1 = chart1_->BottomAxis;
    b1.Automatic = b1.AutomaticMaximum = true;
    // In salinity mode chart1's minimum floats, as BuildMainGraph sets it for the T-S diagram.
    // Otherwise both charts restart at 0. The left axes are not touched.
    if (chart1_->AxisMode != amSalinity) {
        b1.AutomaticMinimum = false;
        b1.Minimum = 0;
    } else {
        b1.AutomaticMinimum = true;
    }
    TChartAxis& b2 = chart2_->BottomAxis;
    b2.Automatic = b2.AutomaticMaximum = true;
    b2.AutomaticMinimum = false;
    b2.Minimum = 0;
    for (TChartQR* c : {chart1_, chart2_})
        c->Zoomed = false;
    chart1_->UpdateBottomAxisUnit();
    b2.Increment = b1.Increment;
    b2.ValueFormat = b1.ValueFormat;
    chart1_->Repaint();
    chart2_->Repaint();
}

bool TMainGraph::ChartAllowScroll(TChartQR* chart, bool Horizontal, double Min, double Max)
{
    // ClampScroll decides whether the scroll is allowed. When it also asks for placement, the axis
    // in the scroll direction is set to the clamped range.
    const TScrollAnswer a = ClampScroll(chart->Zoomed, chart->AxisMode, Horizontal, Min, Max,
                                        chart->Series(0)->Extent());
    if (a.Place) {
        TChartAxis& axis = Horizontal ? chart->BottomAxis : chart->LeftAxis;
        axis.SetMinMax(a.Min, a.Max);
    }
    return a.Allowed;
}

void TMainGraph::ChartScroll(TChartQR* scrolled)
{
    // Marks the right-drag as a scroll, so ChartContextPopup suppresses the menu. The other
    // chart's bottom axis follows the scrolled one.
    ChartScrolled = true;
    TChartQR* o = other(scrolled);
    o->BottomAxis.SetMinMax(scrolled->BottomAxis.Minimum, scrolled->BottomAxis.Maximum);
    o->Repaint();
}

// ---- the mouse ----------------------------------------------------------------------------------------

void TMainGraph::ChartMouseDown(TChartQR* chart, QMouseEvent* e)
{
    // The flag is cleared on every press. Press is kept so ChartMouseMove can judge the drag
    // direction.
    ChartScrolled = false;
    if (e->button() == Qt::LeftButton)
        chart->setCursor(GraphCursor(crZoomIn));
    else if (e->button() == Qt::RightButton)
        chart->setCursor(GraphCursor(crHandMove));
    Press = e->pos();
}

void TMainGraph::ChartMouseMove(TChartQR* chart, QMouseEvent* e)
{
    if (!(e->buttons() & Qt::LeftButton))
        return;
    // Only a drag right and down from the press shows zoom-in; any other direction shows zoom-out.
    // For example, with a press at (100,100), (150,140) means in and (90,140) means out.
    const bool in = e->pos().x() > Press.x() && e->pos().y() > Press.y();
    chart->setCursor(GraphCursor(in ? crZoomIn : crZoomOut));
}

void TMainGraph::ChartMouseUp(TChartQR* chart, QMouseEvent*) { chart->unsetCursor(); }

bool TMainGraph::ChartContextPopup()
{
    // A right-drag scrolled the chart: no menu at its end.
    const bool show = !ChartScrolled;
    // Reading the flag also clears it, so one drag suppresses one menu.
    ChartScrolled = false;
    return show;
}

void TMainGraph::ChartDblClick(TChartQR* chart, QMouseEvent* e)
{
    // Only applies to time graphs with a time axis and a valid selection.
    if (form_.GraphMode != 0 || chart->AxisMode != amTime || !SelectionValid)
        return;
    // The pixel is converted to an axis value, which DoubleClickRecord maps to a record within the
    // selection.
    const double x = chart->xAxis->pixelToCoord(e->pos().x());
    const std::optional<int32_t> index = DoubleClickRecord(x, SelFirst, SelLast, SelInterval);
    if (!index)
        return;
    // The step is at least 1, which avoids dividing by zero. The top row is rounded down to a
    // multiple of it; for example, index 47 with step 10 gives 40.
    const int step = std::max(1, form_.LinesPerStep);
    form_.ListTopRow = *index / step * step;
    form_.SetPage(3);
    form_.RefreshViews();
}

// ---- drawing ---------------------------------------------------------------------------------------------

void TMainGraph::Chart1BeforeDrawChart()
{
    // Chart2 is replotted only when its increment differs from chart1's, so each draw of chart1
    // does not queue a chart2 replot.
    if (chart2_->BottomAxis.Increment != chart1_->BottomAxis.Increment) {
        chart2_->BottomAxis.Increment = chart1_->BottomAxis.Increment;
        chart2_->BottomAxis.ValueFormat = chart1_->BottomAxis.ValueFormat;
        chart2_->replot(QCustomPlot::rpQueuedReplot);
    }
}

void TMainGraph::ChartAfterDraw(TChartQR* chart, QCPPainter& p)
{
    // Markers belong to the T-S diagram only.
    if (chart->AxisMode == amSalinity)
        DrawGraphMarkers(*chart, p);
}

// Collects the markers visible in the plot, lists the areas labels must avoid, and lets
// PlaceMarkerLabels choose places. It then draws every marker line and the labels that were
// placed. It returns the placed labels, and fills Markers, when given, with every line and whether
// its label was drawn.
std::vector<TMainGraph::TDrawnLabel> TMainGraph::DrawGraphMarkers(TChartQR& chart, QCPPainter& p,
                                                                  std::vector<TDrawnMarker>* Markers)
{
    TFastLineSeriesQR* s = chart.Series(0);
    const int n = s->Count();
    const QRect area = chart.axisRect()->rect();
    const QRect outer = chart.viewport();
    const QFontMetrics fm(chart.xAxis->tickLabelFont());
    p.setFont(chart.xAxis->tickLabelFont());
    p.setPen(Qt::black);
    auto pixel = [&](int i) {
        return TPixel{chart.xAxis->coordToPixel(s->XValue(i)), chart.yAxis->coordToPixel(s->YValue(i))};
    };
    const TMarkerBounds bounds{double(outer.left()), double(outer.right()), double(outer.top()),
                               double(outer.bottom())};
    std::vector<TMarkerLabel> labels;
    std::vector<const TGraphMarker*> shown;
    for (const TGraphMarker& m : GraphMarkers) {
        const int i = m.Point;
        // A label needs a point on each side to find its direction. Only points 2 through n-2
        // qualify; for example, with n = 10 that is points 2..8.
        if (i <= 1 || i >= n - 1)
            continue;
        const TPixel at = pixel(i);
        // Markers outside the visible plot, for example after zooming, are skipped.
        if (!area.contains(QPoint(int(std::lround(at.X)), int(std::lround(at.Y)))))
            continue;
        const QString text = TChartQR::qs(m.Label);
        // labels and shown stay index-aligned, so entry k of each refers to the same marker.
        labels.push_back({pixel(i - 1), at, pixel(i + 1), double(fm.horizontalAdvance(text)), double(fm.height())});
        shown.push_back(&m);
    }
    // Every marker is drawn. A label stays on its own side of the curve when
    // it fits there, else goes to the other side; where the curve crowds the
    // markers together (the deep end, where temperature and salinity change
    // little) a label that fits on neither side is left out. None covers
    // another label, a marker's line, the curve, the axes' own labels beside
    // and below the plot, nor the chart's title and foot texts.
    std::vector<TMarkerBounds> taken = {
        {bounds.Left, double(area.left()) - 1, bounds.Top, bounds.Bottom},
        {bounds.Left, bounds.Right, double(area.bottom()) + 1, bounds.Bottom}};
    // The first two boxes are the strip left of the plot (the value labels) and the strip below
    // it. Every text box of the chart is added after them.
    for (const TChartQR::TTextBox& t : chart.TextBoxes())
        taken.push_back({double(t.Box.left()), double(t.Box.left() + t.Box.width()), double(t.Box.top()),
                         double(t.Box.top() + t.Box.height())});
    // Nor does a label stand against the axis lines or the ticks they carry
    // into the plot: a digit touched by one reads as another ("3" as "B").
    // Each line is taken a pixel either side of where it is drawn, which
    // holds for the printer's finer drawing of it too.
    const double left = area.left(), bottom = area.bottom();
    taken.push_back({left - 1, left + 1, double(area.top()) - 1, bottom + 1});
    taken.push_back({left - 1, double(area.right()) + 1, bottom - 1, bottom + 1});
    for (const double v : chart.yAxis->tickVector()) {
        const double y = chart.yAxis->coordToPixel(v);
        // For example, with the plot left at 40, tick length out 5 and in 3, a tick at y = 120
        // takes x 34..44 and y 119..121.
        taken.push_back(
            {left - chart.yAxis->tickLengthOut() - 1, left + chart.yAxis->tickLengthIn() + 1, y - 1, y + 1});
    }
    for (const double v : chart.xAxis->tickVector()) {
        const double x = chart.xAxis->coordToPixel(v);
        taken.push_back(
            {x - 1, x + 1, bottom - chart.xAxis->tickLengthIn() - 1, bottom + chart.xAxis->tickLengthOut() + 1});
    }
    // The curve in pixels and the plot rectangle let the placer keep labels off the curve and
    // inside the plot.
    TMarkerCurve curve;
    curve.Points.reserve(std::size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        curve.Points.push_back(pixel(i));
    curve.Plot = {double(area.left()), double(area.left() + area.width()), double(area.top()),
                  double(area.top() + area.height())};
    // Labels keep a fifth of the text's height (about a blank's width) clear
    // of each other and of what is taken, so that two labels side by side
    // never read as one number. The chart's pixels are laid out at the
    // printed size when it is printed, so the room holds on paper as well.
    const auto places = PlaceMarkerLabels(labels, bounds, taken, curve, fm.height() / 5.0);
    std::vector<TDrawnLabel> written;
    for (std::size_t k = 0; k < labels.size(); ++k) {
        const TMarkerLabel& l = labels[k];
        // A marker without its label points where the label would have gone.
        const TMarkerPlacement place =
            places[k] ? *places[k] : PlaceMarkerLabel(l.Prev, l.Point, l.Next, l.Width, l.Height, bounds);
        const QLineF line(l.Point.X, l.Point.Y, l.Point.X + place.DX, l.Point.Y + place.DY);
        p.drawLine(line);
        if (Markers)
            Markers->push_back({line, shown[k]->Label, places[k].has_value()});
        if (!places[k])
            continue;
        // drawText takes a baseline, so the ascent is added to the top of the box.
        p.drawText(QPointF(place.TextLeft, place.TextTop + fm.ascent()), TChartQR::qs(shown[k]->Label));
        written.push_back({QRectF(place.TextLeft, place.TextTop, l.Width, l.Height), shown[k]->Label});
    }
    return written;
}

// ---- commands ----------------------------------------------------------------------------------------------

void TMainGraph::showCharts()
{
    form_.SetPage(1);
    form_.Notebook2->setCurrentIndex(2);
}

void TMainGraph::MenuTimeClick(QObject* sender)
{
    // Any nonzero result from CallVytNative ends the click here. The Tag property set in
    // buildMenus carries the graph kind.
    if (CallVytNative(vnMenuTime, handle(&form_), handle(sender)) != 0)
        return;
    form_.GraphMode = 0;
    showCharts();
    form_.GraphKind = sender->property("Tag").toInt();
    form_.RefreshViews();
}

void TMainGraph::MenuDepthClick(QObject* sender)
{
    if (CallVytNative(vnMenuDepth, handle(&form_), handle(sender)) != 0)
        return;
    form_.GraphMode = 1;
    showCharts();
    form_.GraphKind = sender->property("Tag").toInt();
    form_.RefreshViews();
}

void TMainGraph::MenuDepthTimeClick(QObject* sender)
{
    // The pop-up items keep the current mode and change only the kind.
    if (CallVytNative(vnMenuDepthTime, handle(&form_), handle(sender)) != 0)
        return;
    form_.GraphKind = sender->property("Tag").toInt();
    form_.RefreshViews();
}

void TMainGraph::sbtnGrTimeClick(QObject* sender)
{
    if (CallVytNative(vnGraphTime, handle(&form_), handle(sender)) != 0)
        return;
    form_.GraphMode = 0;
    showCharts();
    form_.RefreshViews();
}

void TMainGraph::sbtnGrDepthClick(QObject* sender)
{
    if (CallVytNative(vnGraphDepth, handle(&form_), handle(sender)) != 0)
        return;
    form_.GraphMode = 1;
    // A T-S diagram needs both salinity and temperature; without them the depth graph falls back
    // to salinity/temperature.
    if (form_.GraphKind == gkDepthOrTS && !(HasSal && HasTemp))
        form_.GraphKind = gkSalTemp;
    showCharts();
    form_.RefreshViews();
}

void TMainGraph::buildMenus()
{
    QMenu* time = form_.mnuGraph->addMenu("&Time");
    time->setObjectName("mnuGrTime");
    QMenu* depth = form_.mnuGraph->addMenu("&Depth");
    depth->setObjectName("mnuGrDepth");
    depth->menuAction()->setObjectName("mnuGrDepth");

    struct Kind {
        int kind;
        const char* time;
        const char* depth;
        const char* popup;
        const char* popupDepth;  // the pop-up item of the depth graph, when it differs
    };
    static const Kind kinds[] = {
        {gkSalTemp, "mnuSalinity", "mnuSalinity2", "mpopSalinity1", nullptr},
        {gkCondTemp, "mnuConductivity", "mnuConductivity2", "mpopConductivity1", nullptr},
        {gkSoundVelDensity, "mnuSoundVel", "mnuSoundVel2", "mpopSoundVel1", nullptr},
        {gkOxygen, "mnuOxygen", "mnuOxygen2", "mpopOxygen1", nullptr},
        {gkDepthOrTS, "mnuDepth", "mnuTS2", "mpopDepth1", "mpopTS1"},
        {gkOptional1, "mnuOptional1", "mnuOptional12", "mpopOptional1", nullptr},
        {gkOptional2, "mnuOptional2", "mnuOptional22", "mpopOptional2", nullptr},
    };
    for (const Kind& k : kinds) {
        // Each action is named by its object name and tagged with the kind. It is recorded in
        // items_ with a family: 0 for time, 1 for depth, 2 for pop-up and 3 for the depth-only
        // pop-up.
        auto add = [&](QMenu* menu, const char* name, int family) {
            QAction* a = new QAction(name, menu);
            a->setObjectName(name);
            a->setProperty("Tag", k.kind);
            menu->addAction(a);
            items_.push_back({a, k.kind, family});
            return a;
        };
        QAction* t = add(time, k.time, 0);
        connect(t, &QAction::triggered, this, [this, t] { MenuTimeClick(t); });
        QAction* d = add(depth, k.depth, 1);
        connect(d, &QAction::triggered, this, [this, d] { MenuDepthClick(d); });
        QAction* p = add(form_.PopupMenu1, k.popup, 2);
        connect(p, &QAction::triggered, this, [this, p] { MenuDepthTimeClick(p); });
        // Only gkDepthOrTS has a separate depth pop-up, so it alone gets a family-3 item.
        if (k.popupDepth) {
            QAction* pd = add(form_.PopupMenu1, k.popupDepth, 3);
            connect(pd, &QAction::triggered, this, [this, pd] { MenuDepthTimeClick(pd); });
        }
    }
    connect(form_.sbtnGrTime, &QToolButton::clicked, this, [this] { sbtnGrTimeClick(form_.sbtnGrTime); });
    connect(form_.sbtnGrDepth, &QToolButton::clicked, this, [this] { sbtnGrDepthClick(form_.sbtnGrDepth); });
    // The pop-up item reruns the button handler of the current mode.
    connect(form_.mpopGraph1, &QAction::triggered, this, [this] {
        if (form_.GraphMode == 0)
            sbtnGrTimeClick(form_.mpopGraph1);
        else
            sbtnGrDepthClick(form_.mpopGraph1);
    });
}

void TMainGraph::ApplyMenuState(const MenuState& m)
{
    // The multigraph button waits for the multigraph window.
    if (!form_.graphs.multigraphSetup)
        form_.sbtnMgraph->setEnabled(false);
    const bool chartPage = chartPageShown(form_);
    for (const Item& it : items_) {
        std::string caption, hint;
        // Every item starts from SetOpen, so nothing is visible without it.
        bool visible = m.SetOpen;
        switch (it.kind) {
        case gkSalTemp:
            caption = m.First.Caption.empty() ? "&Salinity / Temperature" : m.First.Caption;
            // Depth items get the depth hint and time items the time hint; the pop-ups get the
            // general graph hint.
            hint = it.family == 1 ? m.First.DepthHint : it.family == 0 ? m.First.TimeHint : m.First.GraphHint;
            visible = visible && m.SalinityItemsVisible && (it.family != 1 || m.FirstDepthItemsVisible);
            break;
        case gkCondTemp:
            caption = "&Conductivity / Temperature";
            hint = it.family == 1 ? "Conductivity and Temperature / depth graph"
                   : it.family == 0 ? "Conductivity and Temperature / time graph"
                                    : "Conductivity and Temperature graph";
            visible = visible && m.ConductivityItemsVisible && (it.family != 1 || m.FirstDepthItemsVisible);
            break;
        case gkSoundVelDensity:
            caption = m.SoundVelocity.Caption;
            hint = it.family == 1   ? m.SoundVelocity.DepthHint
                   : it.family == 0 ? m.SoundVelocity.TimeHint
                                    : m.SoundVelocity.GraphHint;
            visible = visible && m.SoundVelocity.Visible;
            break;
        case gkOxygen:
            caption = "&Oxygen";
            visible = visible && m.OxygenVisible;
            break;
        case gkDepthOrTS:
            // The time and time pop-up items show the vertical parameter's name, while the depth
            // items offer the T-S diagram.
            if (it.family == 0 || it.family == 2) {
                caption = "&" + VertParam.Name;
            } else {
                caption = "&T-S diagram";
                visible = visible && m.TSVisible;
            }
            break;
        case gkOptional1:
            caption = "&" + Opt1Param.Name;
            visible = visible && m.Optional1Visible;
            break;
        case gkOptional2:
            caption = "&" + Opt2Param.Name;
            visible = visible && m.Optional2Visible;
            break;
        }
        // The pop-up items follow the graph shown: its own mode's items only.
        if (it.family >= 2) {
            // Of the gkDepthOrTS pop-ups, family 3 shows only in depth mode and family 2 only in
            // time mode. For other kinds, the condition reduces to the chart page being shown.
            const bool depthMode = form_.GraphMode == 1;
            if (it.kind == gkDepthOrTS)
                visible = visible && chartPage && (it.family == 3 ? depthMode : !depthMode);
            else
                visible = visible && chartPage && (!depthMode || it.kind != gkDepthOrTS);
        }
        it.action->setText(TChartQR::qs(caption));
        it.action->setStatusTip(TChartQR::qs(hint));
        it.action->setVisible(visible);
    }
    bool any = false;
    // mpopStrek is shown only if some pop-up item is visible, and it is updated only while the
    // chart page shows.
    for (const Item& it : items_)
        any = any || (it.family >= 2 && it.action->isVisible());
    if (chartPage && form_.mpopStrek)
        form_.mpopStrek->setVisible(any);
}

TMainGraph* InstallMainGraph(TForm1& form)
{
    // At most one instance per form: the constructor names it MainGraph, and a direct child of
    // that name is reused.
    if (auto* existing = form.findChild<TMainGraph*>("MainGraph", Qt::FindDirectChildrenOnly))
        return existing;
    // The form is the QObject parent, so the hooks' raw pointer lives as long as the form does.
    auto* g = new TMainGraph(form);
    form.graphs.available = true;
    form.graphs.notifyCharts = [g] { g->NotifyCharts(); };
    form.graphs.checkSelection = [g] { g->CheckGraphSelection(); };
    form.graphs.refresh = [g] { g->BuildMainGraph(); };
    form.graphs.menus = [g](const MenuState& m) { g->ApplyMenuState(m); };
    // Refreshing right away lets the charts and menus reflect the newly installed hooks.
    form.RefreshViews();
    return g;
}

} // namespace kvui
