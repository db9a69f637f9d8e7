#include "terminal/ui/graphs/multigraph_host.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>
#include <cmath>
#include <limits>

#include "terminal/ui/core/graphs/mchart_rules.h"
#include "terminal/ui/graphs/multigraph.h"
#include "terminal/ui/main_window.h"

namespace kvui {
namespace {

// Objects cross as their QObject.
VytObject ref(QObject* o) { return o; }
TdlgMchart* window(VytObject o) { return o ? dynamic_cast<TdlgMchart*>(static_cast<QObject*>(o)) : nullptr; }
TMChartQR* chart(VytObject o) { return o ? dynamic_cast<TMChartQR*>(static_cast<QObject*>(o)) : nullptr; }

// Slot k is the k-th row of the window's legend, so the library's selectors
// and the legend list the fields in the same order.
int param(int32_t slot) { return slot >= 0 && slot < MultigraphParamCount ? slot : -1; }

// An axis crosses as the chart and its index; the base axis has index -1.
struct AxisRef {
    TMChartQR* chart;
    int index;
};
AxisRef axisRefs[2 * TMChartQR::kAxisCount];  // never freed: the chart pointer is only compared

AxisRef* axisRef(TMChartQR* c, int index)
{
    for (AxisRef& r : axisRefs)
        if (r.chart == c && r.index == index)
            return &r;
    for (AxisRef& r : axisRefs)
        if (!r.chart) {
            r = {c, index};
            return &r;
        }
    // More charts than places: the oldest entries are reused.
    static int next = 0;
    AxisRef& r = axisRefs[next++ % (2 * TMChartQR::kAxisCount)];
    r = {c, index};
    return &r;
}

bool isAxisRef(VytObject o)
{
    const auto* p = static_cast<const AxisRef*>(o);
    return p >= axisRefs && p < axisRefs + 2 * TMChartQR::kAxisCount;
}

// The window of a chart that is still alive, or nullptr.
TdlgMchart* owningWindow(TMChartQR* c)
{
    TdlgMchart* w = MultigraphInstance;
    return w && w->MChartQR1 == c ? w : nullptr;
}

} // namespace

void addMultigraphServices(HostServices& h)
{
    h.multigraph = []() -> VytObject { return MultigraphInstance ? ref(MultigraphInstance) : nullptr; };
    h.setMultigraph = [](VytObject w) { MultigraphInstance = window(w); };
    h.createMultigraph = [](VytObject owner) -> VytObject {
        auto* main = owner ? dynamic_cast<TForm1*>(static_cast<QObject*>(owner)) : nullptr;
        auto* w = new TdlgMchart(main);
        if (main)
            ApplyMultigraphColors(*main, *w);
        // The graph-base options carry the captions the library gives them;
        // only the time option follows the time unit. The base axis reads in
        // the units those captions name: the zero label of a depth base in
        // the unit of the depth option ("Depth (m)", "Pressure (dbar)"), the
        // title of a time base in the unit its labels are counted in.
        w->MChartQR1->OnBeforeDrawAxes = [w] {
            TMChartQR* c = w->MChartQR1;
            w->rbTime->setText(TChartQR::qs("Time (" + c->TimeUnit.Name + ")"));
            c->DepthUnit = CaptionUnit(w->rbDepth->text().toStdString(), "m");
            const std::string title = c->DepthBase ? c->LeftTitle() : TimeTitleInUnit(c->LeftTitle(), c->TimeUnit.Name);
            c->yAxis->setLabel(TChartQR::qs(title));
        };
        return ref(w);
    };
    h.freeMultigraph = [](VytObject o) {
        if (TdlgMchart* w = window(o)) {
            if (MultigraphInstance == w)
                MultigraphInstance = nullptr;
            delete w;
        }
    };
    h.showMultigraph = [](VytObject o) {
        if (TdlgMchart* w = window(o)) {
            w->show();
            w->raise();
            w->activateWindow();
        }
    };
    h.graphBaseChoice = [](VytObject o) -> VytObject {
        TdlgMchart* w = window(o);
        return w ? ref(w->rgGraphBase) : nullptr;
    };
    h.slotPart = [](VytObject o, int32_t slot, int32_t part) -> VytObject {
        TdlgMchart* w = window(o);
        const int p = param(slot);
        if (!w || p < 0)
            return nullptr;
        switch (part) {
        case VYT_SLOT_CHECK: return ref(w->chk[p]);
        case VYT_SLOT_EDIT: return ref(w->edt[p]);
        case VYT_SLOT_SERIES: return ref(w->MChartQR1->Series(p));
        default: return nullptr;
        }
    };
    h.panel = [](VytObject o, int32_t which) -> VytObject {
        TdlgMchart* w = window(o);
        if (!w)
            return nullptr;
        return which == VYT_PANEL_TOP ? ref(w->Panel3) : which == VYT_PANEL_SECOND ? ref(w->Panel2) : nullptr;
    };
    h.clearSeries = [](VytObject o) {
        if (TdlgMchart* w = window(o))
            w->ClearSeries();
    };
    h.slotClick = [](VytObject o, VytObject box) {
        TdlgMchart* w = window(o);
        auto* b = box ? qobject_cast<QCheckBox*>(static_cast<QObject*>(box)) : nullptr;
        if (w && b)
            w->chkClick(b);
    };
    h.rangeField = [](VytObject o, int32_t which) -> int32_t {
        TdlgMchart* w = window(o);
        if (!w)
            return 0;
        return which == VYT_RANGE_FIRST ? w->RangeFirst : which == VYT_RANGE_LAST ? w->RangeLast : w->RangeTurn;
    };
    h.setRangeField = [](VytObject o, int32_t which, int32_t value) {
        TdlgMchart* w = window(o);
        if (!w)
            return;
        (which == VYT_RANGE_FIRST ? w->RangeFirst : which == VYT_RANGE_LAST ? w->RangeLast : w->RangeTurn) = value;
    };
    h.graphBaseIndex = [](VytObject o) -> int32_t {
        TdlgMchart* w = window(o);
        return w && w->rbTime->isChecked() ? 1 : 0;
    };
    h.setGraphBaseIndex = [](VytObject o, int32_t index) {
        if (TdlgMchart* w = window(o))
            (index == 1 ? w->rbTime : w->rbDepth)->setChecked(true);  // clicked() is not emitted
    };
    h.setSeriesTitle = [](VytObject s, const char* title) {
        if (auto* series = s ? dynamic_cast<TFastLineSeriesQR*>(static_cast<QObject*>(s)) : nullptr)
            series->setName(QString::fromUtf8(title ? title : ""));
    };
    h.addPoint = [](VytObject s, double x, double y, int32_t isNull) {
        auto* series = s ? dynamic_cast<TFastLineSeriesQR*>(static_cast<QObject*>(s)) : nullptr;
        if (!series)
            return;
        if (isNull)
            series->AddGap(y);
        else
            series->AddXY(x, y);
    };
    h.chart = [](VytObject o) -> VytObject {
        TdlgMchart* w = window(o);
        return w ? ref(w->MChartQR1) : nullptr;
    };
    h.beginUpdate = [](VytObject c) {
        if (TMChartQR* ch = chart(c))
            ch->BeginUpdate();
    };
    h.endUpdate = [](VytObject c) {
        if (TMChartQR* ch = chart(c))
            ch->EndUpdate();
    };
    h.setDepthAxisMode = [](VytObject c, int32_t depthBase) {
        TMChartQR* ch = chart(c);
        if (!ch)
            return;
        // The library's time base is seconds from the first row already.
        ch->SetDepthBase(depthBase != 0);
        if (!depthBase)
            ch->SetTimeStep(1);
        TChartAxis& left = ch->LeftAxis;
        // Whole units to begin with, as the window's own choice of base
        // gives them: the increment a time base chose (hours are 3600
        // samples) must not stay for depths (adjustAxes refines it).
        left.Increment = 1;
        left.ValueFormat = "0";
        left.Automatic = true;
        left.AutomaticMinimum = false;
        left.Minimum = 0;
        left.AutomaticMaximum = true;
        ch->Zoomed = false;
    };
    h.adjustAxes = [](VytObject c) {
        if (TMChartQR* ch = chart(c)) {
            for (int i = 0; i < TMChartQR::kAxisCount; ++i) {
                ch->Axis(i).Automatic = true;
                ch->Axis(i).Fitted = false;
            }
            ch->FitCustomAxes();
            // A depth base of less than 5 m (from 0 or the shallowest point
            // above it) is labelled in tenths, as the window's own is.
            if (ch->DepthBase) {
                double lo = 0, hi = 0;
                for (int i = 0; i < TMChartQR::kAxisCount; ++i) {
                    const TSeriesExtent e = ch->Series(i)->Extent();
                    if (e.Present) {
                        lo = std::min(lo, e.MinY);
                        hi = std::max(hi, e.MaxY);
                    }
                }
                const bool fine = hi - lo < 5;
                ch->LeftAxis.Increment = fine ? 0.1 : 1;
                ch->LeftAxis.ValueFormat = fine ? "0.0" : "0";
            }
        }
    };
    h.relayAxes = [](VytObject c) {
        if (TMChartQR* ch = chart(c)) {
            ch->Relayout();
            ch->Repaint();
        }
    };
    h.customAxis = [](VytObject c, int32_t index) -> VytObject {
        TMChartQR* ch = chart(c);
        return ch && index >= 0 && index < TMChartQR::kAxisCount ? axisRef(ch, index) : nullptr;
    };
    h.baseAxis = [](VytObject c) -> VytObject {
        TMChartQR* ch = chart(c);
        return ch ? axisRef(ch, -1) : nullptr;
    };
    h.setAxisTitle = [](VytObject a, const char* caption) {
        if (!a || !isAxisRef(a))
            return;
        const AxisRef& r = *static_cast<const AxisRef*>(a);
        if (!owningWindow(r.chart))
            return;
        const std::string text = caption ? caption : "";
        if (r.index < 0)
            r.chart->SetLeftTitle(text);
        else
            r.chart->Axis(r.index).Title = text;
    };
    h.setAxisMaximumAuto = [](VytObject a) {
        if (!a || !isAxisRef(a))
            return;
        const AxisRef& r = *static_cast<const AxisRef*>(a);
        if (!owningWindow(r.chart))
            return;
        if (r.index < 0)
            r.chart->LeftAxis.AutomaticMaximum = true;
        else
            r.chart->Axis(r.index).Automatic = true;
    };
}

} // namespace kvui
