// Reading and writing a full measurement set (100,000 records with oxygen,
// optional channels, positions and a series table), beside a plain copy of the
// same files. Every writer, the copy included, flushes its files to disk
// before it counts as done. Goal: the set within 3x of the copy.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <fcntl.h>

#include "terminal/data/globals.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_obj.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"

using namespace kvdata;

namespace fs = std::filesystem;

namespace {

const char* const Extensions[] = {".KV5", ".OX2", ".OP2", ".GP2", ".RF2"};

struct Folder {
    fs::path dir;
    std::string base;
    int64_t setBytes = 0;
    Folder()
    {
        const char* t = std::getenv("TMPDIR");
        std::string templ = std::string(t && *t ? t : "/tmp") + "/kvbench-set-XXXXXX";
        if (!mkdtemp(templ.data()))
            std::abort();
        dir = templ;
        base = (dir / "FULL").string();
    }
    ~Folder() { fs::remove_all(dir); }
};

Folder& folder()
{
    static Folder f;
    return f;
}

// Fills the store with a full set and writes it once.
void makeFullSet()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    BatchMode = true;
    Folder& f = folder();
    MeasFileBase = f.base;
    MeasHeader = NewMeasFileHeader();
    MeasHeader.SensorMask = 0x0F | 0x10 | 0x20 | 0x80;  // S C T D c OX, turbidity on channel 1
    FreeMeasStore();
    MeasCount = 0;
    for (int i = 0; i < MaxMeasCount; ++i) {
        TMeasRecord r = EmptyMeasRecord();
        r.Year = 24;
        r.Month = 5;
        r.Day = 1 + (i / 86400) % 28;
        r.Hour = (i / 3600) % 24;
        r.Min = (i / 60) % 60;
        r.Sec = i % 60;
        r.Interval = i % 1000 == 0 ? 1 : 0;
        r.MeasNo = i + 1;
        r.Sal = 35.0 - i * 1e-5;
        r.Cond = 42.0 + i * 1e-5;
        r.Temp = 10.0 + (i % 100) * 0.01;
        r.Press = (i % 1000) * 0.5;
        r.SoundVel = 1490.0;
        TOxRecord ox{90.0f};
        TPosRecord pos{59.0 + i * 1e-6, 10.0 + i * 1e-6};
        AppendMeasRecord(r, &ox, &pos);
        OptStore().SetRawPair(i, {float(i % 7), -999.0f});
    }
    std::ofstream(f.base + ".GP2").put('\0');  // positions are written when the set has a position file
    UpdateSensorFlags("");
    UpdateSensorFlags(f.base);
    RefTableLoaded = false;
    BuildRefTable();
    if (!WriteMeasFile(false, false))
        std::abort();
    for (const char* ext : Extensions)
        f.setBytes += int64_t(fs::file_size(f.base + ext));
}

void removeBackups()
{
    for (const auto& e : fs::directory_iterator(folder().dir))
        if (e.path().filename().string().find('~') != std::string::npos)
            fs::remove(e.path());
}

// Throughput in MB per second of wall-clock time (the flushes wait for the disk).
void report(benchmark::State& state)
{
    state.SetBytesProcessed(state.iterations() * folder().setBytes);
    state.counters["MB"] = benchmark::Counter(double(state.iterations()) * double(folder().setBytes) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_WriteSet(benchmark::State& state)
{
    makeFullSet();
    for (auto _ : state) {
        if (!WriteMeasFile(false, false))
            state.SkipWithError("write failed");
        state.PauseTiming();
        removeBackups();
        state.ResumeTiming();
    }
    report(state);
}

void BM_ReadSet(benchmark::State& state)
{
    makeFullSet();
    for (auto _ : state) {
        MeasFileBase = folder().base;
        if (!OpenMeasFile() || MeasCount != MaxMeasCount)
            state.SkipWithError("read failed");
    }
    report(state);
}

// The same bytes read and written as plain files, flushed to disk.
void BM_PlainCopy(benchmark::State& state)
{
    makeFullSet();
    const Folder& f = folder();
    std::string bytes;
    for (auto _ : state) {
        for (const char* ext : Extensions) {
            ReadWholeFile(f.base + ext, bytes, std::size_t(1) << 30);
            const std::string target = (f.dir / "COPY").string() + ext;
            const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || ::fsync(fd) != 0)
                state.SkipWithError("copy failed");
            ::close(fd);
        }
    }
    report(state);
}

} // namespace

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteSet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadSet)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
