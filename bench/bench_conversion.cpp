// Import and conversion of a 200,000-row logger file (Full measurement text,
// 10.9 MB): read, parse, validate and convert with the TEOS-10 chain, beside
// pandas' read_csv of the same file in the same run; and the TEOS-10 chain per
// row beside the system python's reference implementation on the same rows.
//
// Goals: the import and conversion within 1.5 times of read_csv alone; the
// chain per row no slower than the reference implementation (vectorised over
// the same rows). Both sides of each comparison are timed alternately, best of
// several rounds, so that a busy machine slows both alike.
#include "extension/import/convert.h"
#include "extension/import/models.h"
#include "extension/import/vyt_data.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

constexpr int kRows = 200000;

// The rows of the benchmark, the same on both sides of the comparison.
double rowSalinity(int i) { return 30 + (i % 1000) * 0.01; }
double rowTemperature(int i) { return 2 + (i % 2800) * 0.01; }
double rowPressure(int i) { return (i % 5000) * 0.5; }

// The host's seawater routines are not part of this run (the TEOS-10 choices
// never call them); a stand-in keeps the callback present.
double noHost(int, double, double, double) { return 0; }

// The input file, in a folder of its own that goes with this object.
class LoggerFile {
public:
    LoggerFile()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kv-bench-conversion-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create the benchmark folder");
        folder_ = pattern;
        path_ = folder_ / "logger.txt";
        std::ofstream out(path_, std::ios::binary);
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
    }
    ~LoggerFile()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    LoggerFile(const LoggerFile&) = delete;
    LoggerFile& operator=(const LoggerFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path folder_, path_;
};

const LoggerFile* g_file = nullptr;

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

void importAndConvert(const std::filesystem::path& path, const vyt::Choices& choices)
{
    const std::string bytes = vyt::readFile(path);
    vyt::Data table;
    if (!vyt::parse(bytes, table))
        throw std::runtime_error("the benchmark file was not recognised");
    vyt::calculate(table, choices, noHost);
    benchmark::DoNotOptimize(table.columns.data());
}

void BM_ReadParseConvert(benchmark::State& state)
{
    const vyt::Choices choices = teosChoices();
    for (auto _ : state)
        importAndConvert(g_file->path(), choices);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReadParseConvert)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReadAndParse(benchmark::State& state)
{
    for (auto _ : state) {
        vyt::Data table;
        vyt::parse(vyt::readFile(g_file->path()), table);
        benchmark::DoNotOptimize(table.columns.data());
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

// One number printed by a script of Debian's own python; -1 when it cannot run.
double python(const std::string& script)
{
    const std::string command = "/usr/bin/python3 -c '" + script + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    double v = -1;
    if (std::fscanf(pipe, "%lf", &v) != 1)
        v = -1;
    pclose(pipe);
    return v;
}

// pandas' read_csv of the file, best of five, in milliseconds. The tokens
// stay text to pandas (the library reads them as numbers, which costs it more).
double readCsvMilliseconds(const std::filesystem::path& path)
{
    return python("\n"
                  "import time, pandas\n"
                  "best = 1e9\n"
                  "for _ in range(5):\n"
                  "    t0 = time.perf_counter()\n"
                  "    d = pandas.read_csv(\"" + path.string() + "\", sep=\" \", header=None, skiprows=2)\n"
                  "    best = min(best, time.perf_counter() - t0)\n"
                  "assert d.shape == (" + std::to_string(kRows) + ", 6)\n"
                  "print(best * 1e3)\n");
}

double importMilliseconds(const std::filesystem::path& path)
{
    const vyt::Choices choices = teosChoices();
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        importAndConvert(path, choices);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - t0;
        best = std::min(best, took.count());
    }
    return best;
}

// The same chain over the same rows in the reference implementation,
// vectorised with numpy (its fastest use); nanoseconds per row.
double referenceNanosecondsPerRow()
{
    return python("\n"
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
                  "print(best * 1e9 / len(i))\n");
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

// The better of two values where -1 means "not measured".
double better(double a, double b)
{
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return std::min(a, b);
}

int run(int argc, char** argv)
{
    const LoggerFile file;
    g_file = &file;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Alternately, so that both sides see the same machine.
    double readCsv = readCsvMilliseconds(file.path());
    double ours = importMilliseconds(file.path());
    readCsv = better(readCsv, readCsvMilliseconds(file.path()));
    ours = std::min(ours, importMilliseconds(file.path()));
    const double size = static_cast<double>(std::filesystem::file_size(file.path())) / 1e6;
    std::printf("\nImport and conversion of a %d-row logger file (%.1f MB), best of 10:\n", kRows, size);
    std::printf("  read, parse and convert (TEOS-10 chain):  %8.1f ms\n", ours);
    if (readCsv > 0) {
        std::printf("  pandas read_csv of the same file:          %8.1f ms\n", readCsv);
        std::printf("  ratio %.2f; goal (within 1.5 times of read_csv): %s\n", ours / readCsv,
                    ours <= 1.5 * readCsv ? "met" : "NOT met");
    } else {
        std::printf("  pandas: not available on this machine (python3-pandas)\n");
    }

    double chainOurs = ourNanosecondsPerRow();
    double chainReference = referenceNanosecondsPerRow();
    chainOurs = std::min(chainOurs, ourNanosecondsPerRow());
    chainReference = better(chainReference, referenceNanosecondsPerRow());
    std::printf("\nTEOS-10 chain per row (SR, CT, rho, pt0, sigma0, sound speed, O2 solubility), %d rows:\n", kRows);
    std::printf("  this library:                        %8.1f ns/row\n", chainOurs);
    if (chainReference > 0) {
        std::printf("  python3-gsw (numpy, vectorised):     %8.1f ns/row\n", chainReference);
        std::printf("  goal (no slower than the reference): %s\n", chainOurs <= chainReference ? "met" : "NOT met");
    } else {
        std::printf("  python3-gsw: not available on this machine\n");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_conversion: %s\n", e.what());
        return 1;
    }
}
