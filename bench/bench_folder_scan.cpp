// Work that lists folders: the command-line folder export of 10 to 10,000
// measurement sets, beside a plain copy of the same files, and a KTR9
// station's reload of its recent files with 20,000 earlier profile files in
// its folder, beside a plain listing of that folder. Goal: the export's time
// per set ("s/set") the same from 10 to 10,000 sets, as the copy's is; the
// reload within a few listings of the folder.
//
// The export runs as the program runs it: each set read raises the event that
// lets the extension library look for the set's native side file (.KF5), and
// the window takes the set's settings file (.INI) when the set is shown.
// Ordinary sets have neither, so every one of those lookups misses.
//
// The lists are flushed to disk one by one, as the copy's files are: with
// TMPDIR on a memory file system (/dev/shm) the figures show the work without
// the disk's waits.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "extension/host_bridge.h"
#include "extension/import/native.h"
#include "terminal/comm/remote/station_text.h"
#include "terminal/comm/remote/tcp_auto_read.h"
#include "terminal/data/date_time.h"
#include "terminal/data/extension_hook.h"
#include "terminal/data/globals.h"
#include "terminal/data/listed_folders.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"
#include "terminal/export/folder_export.h"
#include "terminal/ui/core/views/series_loaded.h"

using namespace kvdata;
using namespace kvcomm;

namespace fs = std::filesystem;

namespace {

fs::path tempFolder(const char* name)
{
    const char* t = std::getenv("TMPDIR");
    std::string templ = std::string(t && *t ? t : "/tmp") + "/" + name + "-XXXXXX";
    if (!mkdtemp(templ.data()))
        std::abort();
    return templ;
}

// ---- the folder export --------------------------------------------------------------

const char* const SetExtensions[] = {".KV5", ".RF2"};

// A folder of N sets S00001 ... (each a .KV5 of 60 records and its .RF2, as
// a download leaves them), and an output folder beside it.
struct SetFolder {
    fs::path root, in, out;
    int64_t bytes = 0;  // of one set's files
    explicit SetFolder(int n)
    {
        root = tempFolder("kvbench-export");
        in = root / "in";
        out = root / "out";
        fs::create_directories(in);
        const std::string model = (root / "MODEL").string();
        writeModel(model);
        for (const char* ext : SetExtensions)
            bytes += int64_t(fs::file_size(model + ext));
        char name[16];
        for (int i = 1; i <= n; ++i) {
            std::snprintf(name, sizeof name, "S%05d", i);
            for (const char* ext : SetExtensions)
                fs::copy_file(model + ext, in / (std::string(name) + ext));
        }
    }
    ~SetFolder() { fs::remove_all(root); }

    static void writeModel(const std::string& base)
    {
        MeasFileBase = base;
        MeasHeader = NewMeasFileHeader();
        MeasHeader.SensorMask = 0x0F;  // S C T D
        FreeMeasStore();
        MeasCount = 0;
        for (int i = 0; i < 60; ++i) {
            TMeasRecord r = EmptyMeasRecord();
            r.Year = 24;
            r.Month = 5;
            r.Day = 10;
            r.Hour = 10;
            r.Min = i / 60;
            r.Sec = i % 60;
            r.Interval = i == 0 ? 1 : 0;
            r.MeasNo = i + 1;
            r.Sal = 35.0;
            r.Cond = 42.0;
            r.Temp = 10.0 + i * 0.01;
            r.Press = i * 0.5;
            AppendMeasRecord(r, nullptr, nullptr);
        }
        UpdateSensorFlags("");
        RefTableLoaded = false;
        BuildRefTable();
        if (!WriteMeasFile(false, false))
            std::abort();
    }

    void emptyOutput() const
    {
        fs::remove_all(out);
        fs::create_directories(out);
    }
};

SetFolder& setFolder(int n)
{
    static std::map<int, std::unique_ptr<SetFolder>> made;
    auto& f = made[n];
    if (!f)
        f = std::make_unique<SetFolder>(n);
    return *f;
}

// What the terminal program hands the extension library, as far as the side
// file's check uses it.
size_t hostSetBase(char* buffer, size_t capacity)
{
    if (buffer && capacity > 0) {
        const size_t n = std::min(MeasFileBase.size(), capacity - 1);
        std::memcpy(buffer, MeasFileBase.data(), n);
        buffer[n] = '\0';
    }
    return MeasFileBase.size();
}

int32_t extensionEvent(int32_t code, intptr_t, intptr_t, intptr_t)
{
    if (code == ExtEventOpenMeasFile)
        vytnative::loadNative();
    else if (code == ExtEventMeasFileClosed)
        vytnative::nativeEvent11();
    return 0;
}

void connectProgram()
{
    static HostServices host = [] {
        HostServices h{};
        h.size = sizeof(HostServices);
        h.version = VYT_HOST_SERVICES_VERSION;
        h.measFileBase = hostSetBase;
        h.listedNames = TakeListedCaselessNames;
        return h;
    }();
    vyt::hostSlot() = &host;
    ExtensionEventHook = extensionEvent;
    ExportViews.SeriesLoaded = [] { kvui::TakeSetSettings(); };
    BatchMode = true;
}

void perSet(benchmark::State& state, int n)
{
    state.counters["s/set"] =
        benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ExportFolder(benchmark::State& state)
{
    const int n = int(state.range(0));
    const SetFolder& f = setFolder(n);
    connectProgram();
    const std::string expected = "Files found: " + std::to_string(n) + "\r\nFiles skipped: 0\r\nFiles exported: " +
                                 std::to_string(n);
    for (auto _ : state) {
        state.PauseTiming();
        f.emptyOutput();
        state.ResumeTiming();
        if (ExportFolderToText(f.in.string() + "/", f.out.string() + "/", false) != expected)
            state.SkipWithError("the export did not export every set");
    }
    perSet(state, n);
}

// The same sets read whole and written to the output folder as plain files,
// each flushed to disk as the export's lists are.
void BM_PlainCopy(benchmark::State& state)
{
    const int n = int(state.range(0));
    const SetFolder& f = setFolder(n);
    std::string bytes, part;
    char name[16];
    for (auto _ : state) {
        state.PauseTiming();
        f.emptyOutput();
        state.ResumeTiming();
        for (int i = 1; i <= n; ++i) {
            std::snprintf(name, sizeof name, "S%05d", i);
            bytes.clear();
            for (const char* ext : SetExtensions) {
                ReadWholeFile((f.in / (std::string(name) + ext)).string(), part, std::size_t(1) << 30);
                bytes += part;
            }
            const std::string target = (f.out / (std::string(name) + ".txt")).string();
            const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || ::fsync(fd) != 0)
                state.SkipWithError("copy failed");
            ::close(fd);
        }
    }
    perSet(state, n);
}

// ---- the KTR9 station's recent files ------------------------------------------------------

constexpr int EarlierProfiles = 20000;

// A KTR9 station read over HTTP whose folder holds 20,000 profiles from more
// than 100 days ago (one an hour) and one profile every other day since, so
// that the reload walks all of its 101 days.
struct StationFolder {
    fs::path dir = tempFolder("kvbench-ktr9");
    TDateTime now = EncodeDate(2024, 5, 10) + EncodeTime(10, 30, 0, 0);
    StationFolder()
    {
        const auto touch = [&](TDateTime t) {
            const fs::path p = dir / ("Kaia_" + remote::FormatStamp(t, "yyyymmdd_hhnnss") + ".txt");
            const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, "#Profile: 1\r\n", 13) != 13)
                std::abort();
            ::close(fd);
        };
        const TDateTime oldest = std::floor(now) - 101;
        for (int h = 1; h <= EarlierProfiles; ++h)
            touch(oldest - h / 24.0);
        for (int d = 0; d <= 100; d += 2)
            touch(std::floor(now) - d + 0.25);
    }
    ~StationFolder() { fs::remove_all(dir); }
};

StationFolder& stationFolder()
{
    static StationFolder f;
    return f;
}

void BM_Ktr9RecentFiles(benchmark::State& state)
{
    StationFolder& f = stationFolder();
    TQrTCPread read;
    read.Now = [&f] { return f.now; };
    TCPlogStnArrRec s;
    s.StnType = remote::kTypeKtr9;
    s.StnName = s.StnPrefix = "Kaia";
    s.StnFolder = f.dir.string() + "/";
    TQrTCPread::InitStationData(s);
    read.Stations.push_back(s);
    for (auto _ : state) {
        read.ReloadStationData(0);
        if (read.Stations[0].RecentFiles.size() != 51)
            state.SkipWithError("the reload did not find the recent profiles");
    }
}

// Every name of the station's folder, read once.
void BM_ListStationFolder(benchmark::State& state)
{
    StationFolder& f = stationFolder();
    std::vector<std::string> names;
    for (auto _ : state) {
        names.clear();
        DIR* dir = ::opendir(f.dir.c_str());
        if (!dir)
            state.SkipWithError("no folder");
        while (dirent* e = dir ? ::readdir(dir) : nullptr)
            names.emplace_back(e->d_name);
        if (dir)
            ::closedir(dir);
        benchmark::DoNotOptimize(names.data());
    }
}

} // namespace

BENCHMARK(BM_PlainCopy)->RangeMultiplier(10)->Range(10, 10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportFolder)->RangeMultiplier(10)->Range(10, 10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListStationFolder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ktr9RecentFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
