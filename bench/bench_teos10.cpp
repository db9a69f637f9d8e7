// Per-row speed of the TEOS-10 functions and of the conversion's TEOS-10 chain,
// compared with python3-gsw on the same rows (timed by
// tools/teos10_gsw_timing.py when /usr/bin/python3 has python3-gsw).
// Goal: the chain per row no slower than python3-gsw.
#include <benchmark/benchmark.h>

#include "extension/import/teos10/gsw.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <spawn.h>
#include <sstream>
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

// Ocean rows: conductivity of SP roughly 25..40, temperature, sea pressure and
// a position anywhere in the open ocean latitudes.
const std::vector<Row>& rows()
{
    static const std::vector<Row> data = [] {
        std::mt19937_64 random(42);
        auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
        std::vector<Row> r(kRows);
        for (Row& row : r)
            row = {uniform(30, 60), uniform(-2, 30), uniform(0, 6000), uniform(-180, 180), uniform(-70, 70)};
        return r;
    }();
    return data;
}

struct Chain {
    double sa, ct, rho, sigma0, sound, o2sol;
};

// The conversion's per-row TEOS-10 chain with the atlas.
inline Chain chain(const Row& r)
{
    Chain out;
    const double sp = gsw_sp_from_c(r.c, r.t, r.p);
    out.sa = gsw_sa_from_sp(sp, r.p, r.lon, r.lat);
    out.ct = gsw_ct_from_t(out.sa, r.t, r.p);
    out.rho = gsw_rho_t_exact(out.sa, r.t, r.p);
    const double pt0 = gsw_pt0_from_t(out.sa, r.t, r.p);
    out.sigma0 = gsw_rho_t_exact(out.sa, pt0, 0) - 1000;
    out.sound = gsw_sound_speed_t_exact(out.sa, r.t, r.p);
    out.o2sol = gsw_o2sol_sp_pt(sp, pt0);
    return out;
}

void BM_Chain(benchmark::State& state)
{
    const auto& data = rows();
    for (auto _ : state)
        for (const Row& r : data)
            benchmark::DoNotOptimize(chain(r));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Chain)->Unit(benchmark::kMillisecond);

template <typename F>
void perRow(benchmark::State& state, F f)
{
    const auto& data = rows();
    for (auto _ : state)
        for (const Row& r : data)
            benchmark::DoNotOptimize(f(r));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

const double kSa = 35.2;  // g/kg, for the functions of Absolute Salinity

BENCHMARK_CAPTURE(perRow, gsw_sp_from_c, [](const Row& r) { return gsw_sp_from_c(r.c, r.t, r.p); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(perRow, gsw_sa_from_sp, [](const Row& r) { return gsw_sa_from_sp(35, r.p, r.lon, r.lat); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(perRow, gsw_ct_from_t, [](const Row& r) { return gsw_ct_from_t(kSa, r.t, r.p); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(perRow, gsw_rho_t_exact, [](const Row& r) { return gsw_rho_t_exact(kSa, r.t, r.p); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(perRow, gsw_pt0_from_t, [](const Row& r) { return gsw_pt0_from_t(kSa, r.t, r.p); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(perRow, gsw_sound_speed_t_exact,
                  [](const Row& r) { return gsw_sound_speed_t_exact(kSa, r.t, r.p); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(perRow, gsw_o2sol_sp_pt, [](const Row& r) { return gsw_o2sol_sp_pt(35, r.t); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(perRow, gsw_z_from_p, [](const Row& r) { return gsw_z_from_p(r.p, r.lat, 0, 0); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(perRow, gsw_grav, [](const Row& r) { return gsw_grav(r.lat, r.p); })
    ->Unit(benchmark::kMillisecond);

// Best of five passes over all rows, ns per row.
double chainNsPerRow()
{
    double best = 1e300;
    for (int pass = 0; pass < 5; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        for (const Row& r : rows())
            benchmark::DoNotOptimize(chain(r));
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / static_cast<double>(kRows));
    }
    return best;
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

} // namespace

int main(int argc, char** argv)
{
    const auto script = std::filesystem::path(__FILE__).parent_path().parent_path() / "tools" / "teos10_gsw_timing.py";
    const auto python = pythonTimes(script);
    const double ours = chainNsPerRow();
    char line[256];
    if (python.count("chain")) {
        std::snprintf(line, sizeof line, "%.0f ns/row here, %.0f ns/row python3-gsw (%s)", ours, python.at("chain"),
                      ours <= python.at("chain") ? "goal met" : "SLOWER than python3-gsw");
        for (const auto& [name, ns] : python)
            benchmark::AddCustomContext("python3-gsw " + name + " ns/row", std::to_string(ns));
    } else {
        std::snprintf(line, sizeof line, "%.0f ns/row here; python3-gsw not timed (run /usr/bin/python3 %s)", ours,
                      script.c_str());
    }
    benchmark::AddCustomContext("TEOS-10 chain over " + std::to_string(kRows) + " rows", line);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("TEOS-10 chain: %s\n", line);
    return 0;
}
