// Cost of the seawater routines per call, and of building the depth tables of
// a full store (100,000 records in 50 casts).
#include <benchmark/benchmark.h>

#include <cmath>

#include "terminal/data/globals.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"

using namespace kvdata;

namespace {

// Inputs that vary a little from call to call so nothing is folded away.
struct Inputs {
    double p = 0, T = 0, S = 0, C = 0;
    void next(int64_t i)
    {
        // Each field steps with its own period (997, 89, 53 and 61 calls, all prime), so the tuple
        // only repeats after their product; e.g. i = 1000 gives p = 25, T = 8.3, S = 31.35, C =
        // 31.6.
        p = 10.0 + (i % 997) * 5.0;
        T = 2.0 + (i % 89) * 0.3;
        S = 30.0 + (i % 53) * 0.15;
        C = 30.0 + (i % 61) * 0.4;
    }
};

template <typename F>
void run(benchmark::State& state, F f)
{
    Inputs in;
    int64_t i = 0;
    for (auto _ : state) {
        in.next(i++);
        // DoNotOptimize keeps each result alive, so the call is not dropped as unused.
        benchmark::DoNotOptimize(f(in));
    }
}

void BM_Salinity(benchmark::State& s) { run(s, [](const Inputs& in) { return Salinity(in.p, in.C, in.T); }); }
void BM_Conductivity(benchmark::State& s) { run(s, [](const Inputs& in) { return Conductivity(in.p, in.S, in.T); }); }
void BM_SoundVelocity(benchmark::State& s) { run(s, [](const Inputs& in) { return SoundVelocity(in.p, in.T, in.S); }); }
void BM_SigmaT80(benchmark::State& s) { run(s, [](const Inputs& in) { return SigmaT80(in.T, in.S); }); }
void BM_Sigma80(benchmark::State& s) { run(s, [](const Inputs& in) { return Sigma80(in.p, in.T, in.S); }); }
void BM_SigmaKnudsen(benchmark::State& s)
{
    // SigmaByMode reads the global DensityMode, so it is set before the loop; it stays 0
    // afterwards.
    DensityMode = 0;
    run(s, [](const Inputs& in) { return SigmaByMode(in.p, in.T, in.S); });
}
void BM_OxygenSolubility(benchmark::State& s)
{
    // OxygenUnit is set only for this run and put back to 0 after, so later benchmarks start from
    // 0.
    OxygenUnit = 2;
    run(s, [](const Inputs& in) { return OxygenSolubility(in.p, 760.0, in.T, in.S); });
    OxygenUnit = 0;
}
void BM_Gravity(benchmark::State& s) { run(s, [](const Inputs& in) { return Gravity(in.T, in.p); }); }
void BM_UnescoDepth(benchmark::State& s) { run(s, [](const Inputs& in) { return UnescoDepth(in.T, in.p); }); }
void BM_HydrostaticDepth(benchmark::State& s)
{
    // DepthMode is put back to 0 afterwards, but DensityMode stays at 2.
    DepthMode = 2;
    DensityMode = 2;
    run(s, [](const Inputs& in) { return Depth(in.p, in.T, in.S); });
    DepthMode = 0;
}

BENCHMARK(BM_Salinity);
BENCHMARK(BM_Conductivity);
BENCHMARK(BM_SoundVelocity);
BENCHMARK(BM_SigmaT80);
BENCHMARK(BM_Sigma80);
BENCHMARK(BM_SigmaKnudsen);
BENCHMARK(BM_OxygenSolubility);
BENCHMARK(BM_Gravity);
BENCHMARK(BM_UnescoDepth);
BENCHMARK(BM_HydrostaticDepth);

// A full store: 50 casts of 2000 records, each down to 2000 dbar and halfway
// back up, so the build both integrates and interpolates.
void fillStore()
{
    FreeMeasStore();
    MeasCount = 0;
    RefCount = 0;
    for (int cast = 0; cast < 50; ++cast) {
        // RefCount is raised before use, so casts occupy RefTable[1..50].
        ++RefCount;
        RefTable[RefCount] = DefaultRefRecord();
        // FirstRec is 1-based: cast 0 starts at record 1, cast 1 at 2001.
        RefTable[RefCount].FirstRec = MeasCount + 1;
        RefTable[RefCount].StartLat = 40.0 + cast * 0.1;
        for (int i = 0; i < 2000; ++i) {
            TMeasRecord r = EmptyMeasRecord();
            // Only the first record of each cast has Interval 1.
            r.Interval = i == 0 ? 1 : 0;
            // Pressure rises to 2002 dbar at i = 1400 and falls to 1145.43 at i = 1999.
            r.Press = i < 1400 ? i * 1.43 : (2800 - i) * 1.43;
            r.Temp = 20.0 - r.Press * 0.008;
            r.Sal = 34.0 + r.Press * 0.0005;
            AppendMeasRecord(r);
        }
    }
    RefTableLoaded = true;
    HasSalOrCond = true;
    SelSeries = 1;
}

void BM_BuildDepthTables(benchmark::State& state)
{
    // The store is filled once, outside the timed loop, so only UpdateDepthTables is measured.
    fillStore();
    DepthMode = 3;
    DensityMode = 2;
    for (auto _ : state) {
        UpdateDepthTables();
        benchmark::DoNotOptimize(DepthTable.data());
    }
    // Each iteration covers all 100,000 records.
    state.SetItemsProcessed(state.iterations() * MeasCount);
    // The globals are reset and the store freed so nothing leaks into later benchmarks.
    DepthMode = 0;
    FreeMeasStore();
    MeasCount = 0;
    RefCount = 0;
}
BENCHMARK(BM_BuildDepthTables)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
