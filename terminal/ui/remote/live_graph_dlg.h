#pragma once
// The live graph of stations ("Turbidity"): a window beside the main window
// that draws the turbidity of up to ten Q61 stations over the last day, with
// each station's coloured mark, name, and latest turbidity, depth and supply
// voltage at the right of the chart. Hiding it removes every station.

#include <vector>

#include "terminal/ui/core/remote/live_graph.h"
#include "terminal/ui/startup_form.h"

class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QWidget;

namespace kvui {

class TChartQR;
class TFastLineSeriesQR;
class TShape;

class TdlgLiveGraph : public TStartupForm {
public:
    explicit TdlgLiveGraph(QWidget* owner);
    ~TdlgLiveGraph() override;

    TLiveGraph logic;

    QPushButton* btClose = nullptr;
    QWidget* Panel1 = nullptr;
    TChartQR* ChartQR1 = nullptr;
    TShape* shp1 = nullptr;  // templates of the per-station marks and labels
    QLabel* lbl1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Remove1 = nullptr;

    // The widgets of one station.
    struct TSlotWidgets {
        TFastLineSeriesQR* series = nullptr;
        TShape* mark = nullptr;
        QLabel *name = nullptr, *turbidity = nullptr, *depth = nullptr, *voltage = nullptr;
    };
    const std::vector<TSlotWidgets>& Slots() const { return slots_; }

    int32_t AddStation(int32_t Index);
    int32_t RefreshAll();
    void ClearStations();

protected:
    void BuildContents() override;
    void hideEvent(QHideEvent* e) override;

private:
    void FormCreate();
    // Brings the chart and the labels in line with the logic's slots.
    void showSlots();

    QWidget* side_ = nullptr;
    std::vector<TSlotWidgets> slots_;
};

extern FormVar<TdlgLiveGraph> dlgLiveGraph;

} // namespace kvui
