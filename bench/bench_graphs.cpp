// Redrawing a 100,000-point profile on the time and profile chart, beside a
// bare QCustomPlot curve of the same points redrawn in the same run (the
// anchor). Goal: the chart's redraw under 50 ms. Runs offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "terminal/ui/graphs/chart_qr.h"

using namespace kvdata;

namespace {

constexpr int kPoints = 100000;
constexpr int kWidth = 1000, kHeight = 380;

// A cast to 500 m: depth along, temperature through a thermocline with
// some noise of the sensor.
void castPoints(std::vector<double>& depth, std::vector<double>& temp)
{
    depth.resize(kPoints);
    temp.resize(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        const double d = 0.5 + 500.0 * i / kPoints;
        depth[i] = d;
        temp[i] = 4 + 10 / (1 + std::exp((d - 60) / 15)) + 0.05 * std::sin(i * 0.7);
    }
}

void BM_ChartProfileRedraw(benchmark::State& state)
{
    std::vector<double> x, y;
    castPoints(x, y);
    kvui::TChartQR chart;
    chart.resize(kWidth, kHeight);
    chart.AxisMode = kvui::amDepth;
    chart.SetTitleText("Temperature (\xC2\xB0" "C)");
    chart.Series()->SetPoints(x, y);
    chart.BottomAxis.SetMinMax(0, 500.5);
    chart.SetLeftAxisRange(3.9, 14.1);
    chart.replot();
    for (auto _ : state)
        chart.replot();
    state.counters["points"] = chart.Series()->Count();
}
BENCHMARK(BM_ChartProfileRedraw)->Unit(benchmark::kMillisecond);

void BM_BareCurveRedraw(benchmark::State& state)
{
    std::vector<double> x, y;
    castPoints(x, y);
    QCustomPlot plot;
    plot.resize(kWidth, kHeight);
    auto* curve = new QCPCurve(plot.xAxis, plot.yAxis);
    curve->setAntialiased(false);
    QVector<QCPCurveData> points(kPoints);
    for (int i = 0; i < kPoints; ++i)
        points[i] = QCPCurveData(i, x[i], y[i]);
    curve->data()->set(points, true);
    plot.xAxis->setRange(0, 500.5);
    plot.yAxis->setRange(3.9, 14.1);
    plot.replot();
    for (auto _ : state)
        plot.replot();
}
BENCHMARK(BM_BareCurveRedraw)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
