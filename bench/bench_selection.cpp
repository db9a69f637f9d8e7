// Cost of what follows every selection change on a full store (100,000
// records of one yo-yo series with oxygen): the selection statistics, the
// standard-depth and depth-section tables, the same tables averaged over
// the passes, and the texts the list's columns are sized to.
#include <benchmark/benchmark.h>

#include <cmath>

#include "terminal/data/globals.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/selection.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"
#include "terminal/data/std_depths.h"
#include "terminal/ui/core/views/list_rows.h"

using namespace kvdata;

namespace {

void fillStore()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    FreeMeasStore();
    MeasCount = 0;
    MeasHeader = NewMeasFileHeader();
    MeasHeader.SensorMask = smSal | smCond | smTemp | smDepth | smSoundVel | smOxygen;
    UpdateSensorFlags("");
    for (int i = 0; i < MaxMeasCount; ++i) {
        TMeasRecord r = EmptyMeasRecord();
        r.Year = 24;
        r.Month = 3;
        r.Day = 5;
        r.Interval = i == 0 ? 1 : 0;
        r.MeasNo = i + 1;
        r.Press = 2 + 198 * std::fabs(std::sin(i * 0.0005));  // passes of about 6,000 records
        r.Temp = 15 - r.Press / 20;
        r.Sal = 34 + r.Press / 200;
        r.Cond = 40;
        r.SoundVel = 1490 + r.Press / 10;
        TOxRecord ox{90.0f};
        AppendMeasRecord(r, &ox);
    }
    RefCount = 1;
    RefTable[1] = DefaultRefRecord();
    RefTable[1].FirstRec = 1;
    RefTable[1].MeasNo = 1;
    RefTable[1].Interval = 1;
    RecordsLoaded = RefTableLoaded = SelectionValid = true;
    SelSeries = CurSeries = 1;
    NySerie(false);
    SelInterval = 1;
    ComputeSelectionStats();
}

void BM_ComputeSelectionStats(benchmark::State& state)
{
    fillStore();
    for (auto _ : state)
        ComputeSelectionStats();
}

void BM_RebuildDepthSections(benchmark::State& state)
{
    fillStore();
    ShowDypSectSnitt = false;
    for (auto _ : state)
        RebuildDepthSections();
    state.counters["section rows"] = double(DepthSectRows.size());
}

void BM_RebuildDepthSectionsAveraged(benchmark::State& state)
{
    fillStore();
    ShowDypSectSnitt = true;
    StdDypAvgTime = 30;
    for (auto _ : state)
        RebuildDepthSections();
    state.counters["windows"] = double(DepthSectPasses.size());
    ShowDypSectSnitt = false;
}

// Every selected record written as the list writes it, once per view
// refresh; the selection statistics above are its anchor.
void BM_ListWidestTexts(benchmark::State& state)
{
    fillStore();
    BuildColumnTitles();
    size_t texts = 0;
    for (auto _ : state) {
        const kvui::TColumnTexts shown = kvui::ListShownWidestTexts(false);
        texts = 0;
        for (const auto& column : shown)
            texts += column.size();
    }
    state.counters["texts"] = double(texts);
}

} // namespace

BENCHMARK(BM_ComputeSelectionStats)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildDepthSections)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildDepthSectionsAveraged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListWidestTexts)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
