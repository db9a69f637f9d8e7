// Conversion of a 200,000-row logger file: read, parse, validate and convert
// with the TEOS-10 chain; and the TEOS-10 chain per row against the system
// python's reference implementation on the same rows.
//
// Goals: the whole run under one second; the chain per row no slower than the
// reference implementation (vectorised over the same rows).
#include "extension/import/convert.h"
#include "extension/import/models.h"
#include "extension/import/vyt_data.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

constexpr int kRows = 200000;

// The rows of the benchmark, the same on both sides of the comparison.
double rowSalinity(int i) { return 30 + (i % 1000) * 0.01; }
double rowTemperature(int i) { return 2 + (i % 2800) * 0.01; }
double rowPressure(int i) { return (i % 5000) * 0.5; }

// The host's seawater routines are not part of this run (the TEOS-10 choices
// never call them); a stand-in keeps the callback present.
double noHost(int, double, double, double) { return 0; }

const std::filesystem::path& loggerFile()
{
    static const std::filesystem::path path = [] {
        const char* base = std::getenv("TMPDIR");
        std::filesystem::path p = std::filesystem::path(base && *base ? base : "/tmp") /
                                  ("kv-bench-conversion-" + std::to_string(getpid()) + ".txt");
        std::ofstream out(p, std::ios::binary);
        out << "RTA370 instrument logger\r\nDATE: 2021-05-03 TIME: 00:00:00 INTERVAL_S: 1\r\n";
        char line[160];
        for (int i = 0; i < kRows; ++i) {
            // Conductivity near the value that gives the row's salinity; the
            // salinity itself comes from C through the GSW method.
            const double c = 42.914 * rowSalinity(i) / 35 * (1 + 0.02 * (rowTemperature(i) - 15));
            const int s = i % 86400;
            std::snprintf(line, sizeof line, "2021-05-%02d %02d:%02d:%02d N%d C%.4f T%.4f P%.2f\r\n", 3 + i / 86400,
                          s / 3600, s / 60 % 60, s % 60, i + 1, c, rowTemperature(i), rowPressure(i));
            out << line;
        }
        if (!out)
            throw std::runtime_error("cannot write the benchmark file");
        std::atexit([] { std::filesystem::remove(loggerFile()); });
        return p;
    }();
    return path;
}

vyt::Choices teosChoices()
{
    vyt::Choices c;
    c.temperatureScale = 1;
    c.salinityMethod = 3;  // GSW practical salinity with SA and CT
    c.densityMethod = 3;   // TEOS-10 density and sigma0
    c.soundMethod = 1;     // TEOS-10 sound speed
    c.depthMethod = 5;     // TEOS-10 hydrostatic profile
    return c;
}

void BM_ReadParseConvert(benchmark::State& state)
{
    const auto& path = loggerFile();
    const vyt::Choices choices = teosChoices();
    for (auto _ : state) {
        const std::string bytes = vyt::readFile(path);
        vyt::Data table;
        if (!vyt::parse(bytes, table))
            state.SkipWithError("not recognised");
        vyt::calculate(table, choices, noHost);
        benchmark::DoNotOptimize(table.rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["rows_per_second"] = benchmark::Counter(double(kRows), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadParseConvert)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_ReadAndParse(benchmark::State& state)
{
    const auto& path = loggerFile();
    for (auto _ : state) {
        vyt::Data table;
        vyt::parse(vyt::readFile(path), table);
        benchmark::DoNotOptimize(table.rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReadAndParse)->Unit(benchmark::kMillisecond);

void BM_Teos10ChainPerRow(benchmark::State& state)
{
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < kRows; ++i) {
            const auto r = vytmodels::teos10(rowSalinity(i), rowTemperature(i), rowPressure(i), vyt::kDefaultLatitude,
                                             0, false);
            sum += r.sa + r.ct + r.rho + r.sigma0 + r.soundSpeed + r.o2sol;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Teos10ChainPerRow)->Unit(benchmark::kMillisecond);

// The same chain over the same rows in the system python's reference
// implementation, vectorised with numpy (its fastest use); nanoseconds per row.
double referenceNanosecondsPerRow()
{
    const std::string script =
        "/usr/bin/python3 -c '\n"
        "import time, numpy as np, gsw\n"
        "i = np.arange(" + std::to_string(kRows) + ")\n"
        "SP = 30 + (i % 1000) * 0.01; t = 2 + (i % 2800) * 0.01; p = (i % 5000) * 0.5\n"
        "best = 1e9\n"
        "for _ in range(3):\n"
        "    t0 = time.perf_counter()\n"
        "    SA = gsw.SR_from_SP(SP); CT = gsw.CT_from_t(SA, t, p); rho = gsw.rho_t_exact(SA, t, p)\n"
        "    pt0 = gsw.pt0_from_t(SA, t, p); s0 = gsw.rho_t_exact(SA, pt0, 0) - 1000\n"
        "    c = gsw.sound_speed_t_exact(SA, t, p); o2 = gsw.O2sol_SP_pt(SP, pt0)\n"
        "    best = min(best, time.perf_counter() - t0)\n"
        "print(best * 1e9 / len(i))\n"
        "' 2>/dev/null";
    FILE* pipe = popen(script.c_str(), "r");
    if (!pipe)
        return -1;
    double ns = -1;
    if (std::fscanf(pipe, "%lf", &ns) != 1)
        ns = -1;
    pclose(pipe);
    return ns;
}

double ourNanosecondsPerRow()
{
    double best = 1e300;
    for (int round = 0; round < 3; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        double sum = 0;
        for (int i = 0; i < kRows; ++i) {
            const auto r = vytmodels::teos10(rowSalinity(i), rowTemperature(i), rowPressure(i), vyt::kDefaultLatitude,
                                             0, false);
            sum += r.sa + r.ct + r.rho + r.sigma0 + r.soundSpeed + r.o2sol;
        }
        benchmark::DoNotOptimize(sum);
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - t0;
        best = std::min(best, took.count() / kRows);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double ours = ourNanosecondsPerRow();
    const double reference = referenceNanosecondsPerRow();
    std::printf("\nTEOS-10 chain per row (SR, CT, rho, pt0, sigma0, sound speed, O2 solubility), %d rows:\n", kRows);
    std::printf("  this library:                        %8.1f ns/row\n", ours);
    if (reference > 0) {
        std::printf("  python3-gsw (numpy, vectorised):     %8.1f ns/row\n", reference);
        std::printf("  goal (no slower than the reference): %s\n", ours <= reference ? "met" : "NOT met");
    } else {
        std::printf("  python3-gsw: not available on this machine\n");
    }
    return 0;
}
