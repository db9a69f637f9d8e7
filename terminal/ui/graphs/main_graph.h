#pragma once
// The graph page of the main window: its two stacked charts Chart1 and
// Chart2 sharing their bottom axis, built for the graph kind and mode from
// the selection; zooming, undoing and scrolling both charts together; the
// cursors of the mouse gestures; a double-click on a time graph opening the
// list at that measurement; the standard-depth labels of the T-S diagram;
// and the graph menus, tool buttons and pop-up items that choose a graph.
#include <QColor>
#include <QObject>
#include <QPoint>
#include <QLineF>
#include <QRectF>

#include <string>
#include <vector>

#include "terminal/ui/core/views/menu_state.h"

class QAction;
class QMenu;
class QMouseEvent;
class QCPPainter;

namespace kvui {

class TForm1;
class TChartQR;

class TMainGraph : public QObject {
public:
    explicit TMainGraph(TForm1& form);

    // The graph page's part of the view refresh.
    void BuildMainGraph();
    void CheckGraphSelection();
    void NotifyCharts();
    // Both charts' heights: the T-S diagram takes the whole page.
    void LayoutCharts();

    // Chart events.
    void ChartZoom(TChartQR* zoomed);
    void ChartUndoZoom();
    bool ChartAllowScroll(TChartQR* chart, bool Horizontal, double Min, double Max);
    void ChartScroll(TChartQR* scrolled);
    void ChartMouseDown(TChartQR* chart, QMouseEvent* e);
    void ChartMouseMove(TChartQR* chart, QMouseEvent* e);
    void ChartMouseUp(TChartQR* chart, QMouseEvent* e);
    bool ChartContextPopup();
    void ChartDblClick(TChartQR* chart, QMouseEvent* e);
    void Chart1BeforeDrawChart();
    void ChartAfterDraw(TChartQR* chart, QCPPainter& p);
    // The markers of the standard depths on the T-S diagram and their
    // labels; returns the texts it wrote and where, and, when asked, the
    // line of every marker drawn (from its point outwards).
    struct TDrawnLabel {
        QRectF Box;
        std::string Text;
    };
    struct TDrawnMarker {
        QLineF Line;
        std::string Label;
        bool Labelled = false;
    };
    static std::vector<TDrawnLabel> DrawGraphMarkers(TChartQR& chart, QCPPainter& p,
                                                     std::vector<TDrawnMarker>* Markers = nullptr);

    // Commands that choose a graph.
    void MenuTimeClick(QObject* sender);
    void MenuDepthClick(QObject* sender);
    void MenuDepthTimeClick(QObject* sender);
    void sbtnGrTimeClick(QObject* sender);
    void sbtnGrDepthClick(QObject* sender);
    void ApplyMenuState(const MenuState& m);

    bool ChartScrolled = false;
    QPoint Press;

private:
    void showCharts();
    void buildMenus();
    TChartQR* other(TChartQR* c) const;

    TForm1& form_;
    TChartQR* chart1_;
    TChartQR* chart2_;
    struct Item {
        QAction* action;
        int kind;
        int family;  // 0 time menu, 1 depth menu, 2 pop-up
    };
    std::vector<Item> items_;
};

// Builds the graph page's charts and menus into the main window and fills
// its graph hooks; the graph commands are enabled from then on.
TMainGraph* InstallMainGraph(TForm1& form);

// A settings colour (0x00BBGGRR, or a system colour) on screen.
QColor settingsColour(uint32_t c, const QColor& system);

} // namespace kvui
