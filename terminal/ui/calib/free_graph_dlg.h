#pragma once
// The graph window "Graph view": one chart with four series, which the
// calibration pages fill with a fit and its points and show non-modally.
// Series1 and Series2 are lines (red, green), Series3 and Series4 points
// drawn as rectangles (yellow, blue), Series4 with a label at each point.
// OK and Cancel hide the window; it has no behaviour of its own.

#include <array>
#include <string>
#include <vector>

#include "terminal/ui/startup_form.h"

class QCustomPlot;
class QCPGraph;
class QCPItemText;
class QCPTextElement;
class QPushButton;

namespace kvui {

// One series of the chart.
class TFreeGraphSeries {
public:
    TFreeGraphSeries(QCustomPlot* plot, QCPGraph* graph, bool marks);

    void Clear();
    // A point; its label is drawn beside it when the series shows marks.
    void AddXY(double x, double y, const std::string& label = {});
    int Count() const;
    // A series that is off is neither drawn nor listed in the legend.
    void SetActive(bool on);
    bool Active() const;
    void SetTitle(const std::string& title);
    std::string Title() const;
    bool Marks() const { return marks_; }
    const std::vector<std::string>& Labels() const { return labels_; }

private:
    QCustomPlot* plot_;
    QCPGraph* graph_;
    bool marks_;
    std::vector<std::string> labels_;
    std::vector<QCPItemText*> items_;
};

class TdlgFreeGraph : public TStartupForm {
public:
    explicit TdlgFreeGraph(QWidget* owner);
    ~TdlgFreeGraph() override;

    QCustomPlot* grFreeGraph = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    std::array<TFreeGraphSeries*, 4> Series{};

    // The chart's title; lines separated by CR LF.
    void SetTitle(const std::string& title);
    std::string Title() const;
    // Draws what the series hold now (the axes fitted to them).
    void Redraw();

protected:
    void BuildContents() override;

private:
    QCPTextElement* title_ = nullptr;
};

// A left-axis label: thousands grouped and at most five decimals, in the
// user's number format ("#,##0.#####": 12345.678 -> "12,345.678").
std::string GroupedNumberText(double value);

// The one instance, created with the other start-up forms.
extern FormVar<TdlgFreeGraph> dlgFreeGraph;

} // namespace kvui
