// Import and conversion of a logger file at the import's cap of 200,000 rows
// (Full measurement text, 10.9 MB): read, parse and validate, convert with the
// TEOS-10 chain, and write the field export text, beside pandas' read_csv of
// the same file in the same run (Debian's own /usr/bin/python3).
//
// Goals: the whole of it in at most half of read_csv's time, and its peak
// memory at most 3 times the file. Both sides of the time comparison are timed
// alternately, best of several rounds, so that a busy machine slows both
// alike. Memory is the growth of the peak resident set (VmHWM) of a fresh
// process that does one import, so that no two runs share a heap.
#include "extension/import/convert.h"
#include "extension/import/vyt_data.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kRows = 200000;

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

vyt::Data imported(const std::filesystem::path& path)
{
    vyt::Data table;
    table.source = path.string();
    if (!vyt::parseConversion(vyt::readFile(path), table))
        throw std::runtime_error("the benchmark file was not recognised");
    return table;
}

// The export text goes where the bytes cost nothing beyond their writing.
std::size_t exportText(const vyt::Data& table)
{
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::size_t bytes = 0;
    vyt::output(table, [&](std::string_view piece) {
        bytes += piece.size();
        return ::write(fd, piece.data(), piece.size()) == static_cast<ssize_t>(piece.size());
    });
    ::close(fd);
    return bytes;
}

// Read, parse, convert and export, as the import does it: the file's bytes go
// once the table is parsed, the table once its export is written.
std::size_t importConvertExport(const std::filesystem::path& path, const vyt::Choices& choices)
{
    vyt::Data table = imported(path);
    vyt::calculate(table, choices, noHost);
    return exportText(table);
}

void BM_ReadAndParse(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(imported(g_file->path()).columns.data());
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReadAndParse)->Unit(benchmark::kMillisecond);

void BM_Convert(benchmark::State& state)
{
    const vyt::Data table = imported(g_file->path());
    const vyt::Choices choices = teosChoices();
    vyt::Data work;
    for (auto _ : state) {
        // A fresh copy, and the last round's result gone, outside the time.
        state.PauseTiming();
        work = table;
        state.ResumeTiming();
        vyt::calculate(work, choices, noHost);
        benchmark::DoNotOptimize(work.columns.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Convert)->Unit(benchmark::kMillisecond);

void BM_ExportText(benchmark::State& state)
{
    vyt::Data table = imported(g_file->path());
    vyt::calculate(table, teosChoices(), noHost);
    for (auto _ : state)
        benchmark::DoNotOptimize(exportText(table));
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ExportText)->Unit(benchmark::kMillisecond);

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
        benchmark::DoNotOptimize(importConvertExport(path, choices));
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - t0;
        best = std::min(best, took.count());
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

// This process's peak resident set, bytes.
double peakResident()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) * 1024;
    return -1;
}

constexpr const char* kOneImport = "--one-import";

// In the fresh process: one import, conversion and export; prints how much
// the peak resident set grew.
int oneImport(const char* path)
{
    const double before = peakResident();
    importConvertExport(path, teosChoices());
    std::printf("%.0f\n", peakResident() - before);
    return 0;
}

// Growth of the peak resident set of a fresh process of this program doing
// one import; -1 when it cannot be measured.
double peakGrowth(const std::filesystem::path& path)
{
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string(), flag = kOneImport,
                file = path.string();
    std::vector<char*> argv = {self.data(), flag.data(), file.data(), nullptr};
    int out[2];
    if (pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[64];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    if (!started || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::strtod(text.c_str(), nullptr);
}

int run(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], kOneImport) == 0)
        return oneImport(argv[2]);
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
    const double size = static_cast<double>(std::filesystem::file_size(file.path()));
    std::printf("\nImport, conversion and export of a %d-row logger file (%.1f MB), best of 10:\n", kRows, size / 1e6);
    std::printf("  read, parse, convert (TEOS-10 chain), export text: %8.1f ms\n", ours);
    if (readCsv > 0) {
        std::printf("  pandas read_csv of the same file:                   %8.1f ms\n", readCsv);
        std::printf("  ratio %.2f; goal (at most 0.5 of read_csv): %s\n", ours / readCsv,
                    ours <= 0.5 * readCsv ? "met" : "NOT met");
    } else {
        std::printf("  pandas: not available on this machine (python3-pandas)\n");
    }

    // The largest of three fresh processes.
    double growth = -1;
    for (int round = 0; round < 3; ++round) {
        const double one = peakGrowth(file.path());
        if (one < 0) {
            growth = -1;
            break;
        }
        growth = std::max(growth, one);
    }
    if (growth >= 0)
        std::printf("  peak memory growth %.1f MiB, %.2f times the file; goal (at most 3 times): %s\n",
                    growth / 1048576, growth / size, growth <= 3 * size ? "met" : "NOT met");
    else
        std::printf("  peak memory: not measured (no /proc/self/status)\n");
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
