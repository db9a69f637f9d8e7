// Per-row speed of the conversion's TEOS-10 columns and of each exported GSW
// function, beside python3-gsw on the same rows in the same run (timed by
// tools/teos10_gsw_timing.py with Debian's own /usr/bin/python3).
//
// The rows come in casts of 10,000 at one position each, as a conversion
// sees them (one position per converted file). The conversion's columns are
// SP from conductivity, SA with the atlas, CT, in-situ density, sigma0, sound
// speed and oxygen solubility, computed as the conversion does it: one pass
// per row that shares what the quantities have in common.
//
// Goals: the conversion's columns together in at most half of python3-gsw's
// time for the same columns; each exported function no slower than
// python3-gsw's.
#include <benchmark/benchmark.h>

#include "extension/import/models.h"
#include "extension/import/teos10/gsw.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Row {
    double c, t, p, lon, lat;
};

constexpr size_t kRows = 200000;
constexpr size_t kCast = 10000;

// Ocean rows: conductivity of SP roughly 25..40, temperature and sea pressure
// per row; one position in the open ocean latitudes per cast.
const std::vector<Row>& rows()
{
    static const std::vector<Row> data = [] {
        std::mt19937_64 random(42);
        auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
        std::vector<Row> r(kRows);
        double lon = 0, lat = 0;
        for (size_t i = 0; i < kRows; ++i) {
            if (i % kCast == 0) {
                lon = uniform(-180, 180);
                lat = uniform(-70, 70);
            }
            r[i] = {uniform(30, 60), uniform(-2, 30), uniform(0, 6000), lon, lat};
        }
        return r;
    }();
    return data;
}

// The conversion's TEOS-10 columns of every row, cast by cast, as the
// conversion computes them: a block of rows at a time, each row's values then
// through the domain guard.
double conversionColumns(const std::vector<Row>& data)
{
    constexpr size_t kBlock = vytmodels::Teos10Chain::kBlock;
    double sp[kBlock], t[kBlock], p[kBlock];
    vytmodels::Teos10 values[kBlock];
    double sum = 0;
    for (size_t cast = 0; cast < data.size(); cast += kCast) {
        const size_t castEnd = std::min(data.size(), cast + kCast);
        const vytmodels::Teos10Chain chain(data[cast].lat, data[cast].lon, true, vytmodels::kTeosAll);
        for (size_t first = cast; first < castEnd; first += kBlock) {
            const size_t n = std::min(kBlock, castEnd - first);
            for (size_t i = 0; i < n; ++i) {
                const Row& r = data[first + i];
                sp[i] = vytmodels::gswPracticalSalinity(r.c, r.t, r.p);
                t[i] = r.t;
                p[i] = r.p;
            }
            chain.compute(sp, t, p, n, values);
            for (size_t i = 0; i < n; ++i) {
                const vytmodels::Teos10& v = values[i];
                chain.check(v);
                sum += sp[i] + v.sa + v.ct + v.rho + v.sigma0 + v.soundSpeed + v.o2sol;
            }
        }
    }
    return sum;
}

void BM_ConversionColumns(benchmark::State& state)
{
    const auto& data = rows();
    for (auto _ : state)
        benchmark::DoNotOptimize(conversionColumns(data));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_ConversionColumns)->Unit(benchmark::kMillisecond);

// What python3-gsw's script gives the functions of Absolute Salinity and of
// potential temperature: the rows' own values.
struct Derived {
    double sp, sa, pt0;
};

const std::vector<Derived>& derived()
{
    static const std::vector<Derived> data = [] {
        std::vector<Derived> d;
        for (const Row& r : rows()) {
            const double sp = gsw_sp_from_c(r.c, r.t, r.p);
            const double sa = gsw_sa_from_sp(sp, r.p, r.lon, r.lat);
            d.push_back({sp, sa, gsw_pt0_from_t(sa, r.t, r.p)});
        }
        return d;
    }();
    return data;
}

// The exported functions, each as python3-gsw's script calls it. Each is
// timed in a loop of its own that calls it directly.
#define KV_TEOS10_FUNCTIONS(F)                                                 \
    F(gsw_sp_from_c, gsw_sp_from_c(r.c, r.t, r.p))                             \
    F(gsw_sa_from_sp, gsw_sa_from_sp(d.sp, r.p, r.lon, r.lat))                 \
    F(gsw_ct_from_t, gsw_ct_from_t(d.sa, r.t, r.p))                            \
    F(gsw_rho_t_exact, gsw_rho_t_exact(d.sa, r.t, r.p))                        \
    F(gsw_pt0_from_t, gsw_pt0_from_t(d.sa, r.t, r.p))                          \
    F(gsw_sound_speed_t_exact, gsw_sound_speed_t_exact(d.sa, r.t, r.p))        \
    F(gsw_o2sol_sp_pt, gsw_o2sol_sp_pt(d.sp, d.pt0))                           \
    F(gsw_z_from_p, gsw_z_from_p(r.p, r.lat, 0, 0))                            \
    F(gsw_grav, gsw_grav(r.lat, r.p))

using Pass = void (*)();
#define KV_PASS(name, call)                                                    \
    void pass_##name()                                                         \
    {                                                                          \
        const auto& data = rows();                                             \
        const auto& more = derived();                                          \
        for (size_t i = 0; i < data.size(); ++i) {                             \
            const Row& r = data[i];                                            \
            const Derived& d = more[i];                                        \
            (void)r;                                                           \
            (void)d;                                                           \
            benchmark::DoNotOptimize(call);                                    \
        }                                                                      \
    }
KV_TEOS10_FUNCTIONS(KV_PASS)

#define KV_ENTRY(name, call) {#name, pass_##name},
const std::vector<std::pair<std::string, Pass>>& functions()
{
    static const std::vector<std::pair<std::string, Pass>> list = {KV_TEOS10_FUNCTIONS(KV_ENTRY)};
    return list;
}

void perRow(benchmark::State& state, Pass pass)
{
    for (auto _ : state)
        pass();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}

const bool registered = [] {
    for (const auto& [name, pass] : functions())
        benchmark::RegisterBenchmark(("perRow/" + name).c_str(), perRow, pass)->Unit(benchmark::kMillisecond);
    return true;
}();

// Best of five passes over all rows, ns per row.
template <typename Pass>
double bestNsPerRow(Pass pass)
{
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        pass();
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / static_cast<double>(kRows));
    }
    return best;
}

std::map<std::string, double> ourTimes()
{
    std::map<std::string, double> times;
    const auto& data = rows();
    times["columns"] = bestNsPerRow([&] { benchmark::DoNotOptimize(conversionColumns(data)); });
    derived();
    for (const auto& [name, pass] : functions())
        times[name] = bestNsPerRow(pass);
    return times;
}

// python3-gsw's times on the same rows: "name ns_per_row" per line, empty when
// python3-gsw cannot be run here.
std::map<std::string, double> pythonTimes(const std::filesystem::path& script)
{
    std::map<std::string, double> times;
    const std::string python = "/usr/bin/python3";
    if (!std::filesystem::exists(python) || !std::filesystem::exists(script))
        return times;
    char folder[] = "/tmp/bench_teos10-XXXXXX";
    if (!mkdtemp(folder))
        return times;
    const std::filesystem::path dir(folder);
    {
        std::ofstream out(dir / "rows.f64", std::ios::binary);
        for (const Row& r : rows())
            out.write(reinterpret_cast<const char*>(&r), sizeof r);
    }
    std::string in = (dir / "rows.f64").string(), out = (dir / "times.txt").string();
    std::string scriptPath = script.string();
    std::vector<char*> argv = {const_cast<char*>(python.c_str()), scriptPath.data(), in.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    if (posix_spawn(&pid, python.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        std::ifstream result(out);
        std::string name;
        double ns = 0;
        while (result >> name >> ns)
            times[name] = ns;
    }
    posix_spawn_file_actions_destroy(&actions);
    std::filesystem::remove_all(dir);
    return times;
}

// The better of two measurements of each name.
void keepBest(std::map<std::string, double>& best, const std::map<std::string, double>& more)
{
    for (const auto& [name, ns] : more)
        best[name] = best.count(name) ? std::min(best[name], ns) : ns;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Both sides twice, alternately, so that both see the same machine.
    // This file's path as the compiler saw it: relative to the build folder,
    // which holds the folder of this program.
    std::filesystem::path source(__FILE__);
    if (source.is_relative())
        source = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / source;
    const auto script = source.parent_path().parent_path() / "tools" / "teos10_gsw_timing.py";
    std::map<std::string, double> ours = ourTimes(), python = pythonTimes(script);
    keepBest(ours, ourTimes());
    keepBest(python, pythonTimes(script));

    std::printf("\nTEOS-10 per row over %zu rows in casts of %zu (best of 10 passes):\n", kRows, kCast);
    if (!python.count("columns")) {
        std::printf("  the conversion's columns: %.1f ns/row; python3-gsw not timed (run /usr/bin/python3 %s)\n",
                    ours["columns"], script.c_str());
        return 0;
    }
    const double ratio = ours["columns"] / python["columns"];
    std::printf("  the conversion's columns (SP, SA, CT, rho, sigma0, sound speed, O2 solubility):\n");
    std::printf("    %.1f ns/row here, %.1f ns/row python3-gsw: ratio %.2f; goal (at most 0.5): %s\n", ours["columns"],
                python["columns"], ratio, ratio <= 0.5 ? "met" : "NOT met");
    std::printf("  each exported function, goal no slower than python3-gsw:\n");
    for (const auto& [name, pass] : functions()) {
        if (!python.count(name))
            continue;
        const double r = ours[name] / python[name];
        std::printf("    %-26s %7.1f ns/row here, %7.1f python3-gsw: ratio %.2f %s\n", name.c_str(), ours[name],
                    python[name], r, r <= 1 ? "met" : "NOT met");
    }
    return 0;
}
