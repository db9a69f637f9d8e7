// Start-up of the terminal program to its first activation, beside a minimal
// Qt 6 main window (the anchor, bench/startup_bare_window.cpp) started the
// same way in the same run. The two alternate, several rounds (after one
// unmeasured round of each), each as a fresh process on the offscreen
// platform with a settings and data folder of the run's own, and each is
// measured from its start until it traces its first activation:
//   wall   time until that line arrives
//   cpu    time on a processor of all its threads by then
//   peak   its peak resident memory by then (VmHWM)
// The figures are the medians over the rounds; the ratios are program over
// anchor. Goal: at most 1.5x in wall time and in peak memory.
//
// KV_STARTUP_ROUNDS sets the number of measured rounds (default 9).
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
    double wallMs = 0;
    double cpuMs = 0;
    double peakMiB = 0;
    int widgets = 0;
};

std::string g_failure;

// A folder of the run's own, removed at the end.
struct TempFolder {
    std::string path;
    TempFolder()
    {
        char tmpl[] = "/tmp/kv_bench_startup_XXXXXX";
        if (const char* made = ::mkdtemp(tmpl))
            path = made;
    }
    ~TempFolder()
    {
        if (!path.empty())
            std::system(("rm -rf '" + path + "'").c_str());
    }
};

// Time on a processor of every thread of `pid` so far, from the scheduler's
// statistics (nanoseconds, first field of each task's schedstat).
double cpuMsOf(pid_t pid)
{
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    double ns = 0;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            std::ifstream f(dir + "/" + e->d_name + "/schedstat");
            double run = 0;
            if (f >> run)
                ns += run;
        }
        ::closedir(d);
    }
    return ns / 1e6;
}

// The peak resident memory of `pid` so far.
double peakMiBOf(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            std::istringstream in(line.substr(6));
            double kib = 0;
            in >> kib;
            return kib / 1024.0;
        }
    }
    return 0;
}

// Starts `exe` with `env` and measures it up to its first activation line.
std::optional<Sample> runToFirstActivation(const std::string& exe, const std::vector<std::string>& env)
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    std::vector<char*> argv{const_cast<char*>(exe.c_str()), nullptr};
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);

    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(out[0]);
        ::close(out[1]);
        ::close(devNull);
        return std::nullopt;
    }
    if (pid == 0) {
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::dup2(out[1], 2);
        ::execve(exe.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(devNull);

    std::optional<Sample> result;
    std::string text;
    const auto deadline = t0 + std::chrono::seconds(60);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                 std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buf[4096];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
        const std::size_t at = text.find("First activation: ");
        if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
            Sample s;
            s.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            s.cpuMs = cpuMsOf(pid);
            s.peakMiB = peakMiBOf(pid);
            s.widgets = std::atoi(text.c_str() + at + std::strlen("First activation: "));
            result = s;
            break;
        }
    }
    ::kill(pid, SIGTERM);
    // Read on until it has gone, so it never waits on a full pipe.
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        char buf[4096];
        if (::read(out[0], buf, sizeof buf) <= 0)
            break;
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!result)
        g_failure = exe + " did not reach its first activation; it wrote:\n" + text;
    return result;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The environment of both programs: this one's, on the offscreen platform,
// tracing, with settings, data and runtime folders of the run's own.
std::vector<std::string> environmentIn(const std::string& folder)
{
    std::vector<std::string> env;
    const char* replaced[] = {"QT_QPA_PLATFORM=", "KV_TRACE=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=",
                              "XDG_RUNTIME_DIR=", "KV_PROMPT_ANSWERS="};
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        if (std::none_of(std::begin(replaced), std::end(replaced),
                         [&s](const char* p) { return s.rfind(p, 0) == 0; }))
            env.push_back(s);
    }
    for (const char* sub : {"config", "data", "runtime"})
        ::mkdir((folder + "/" + sub).c_str(), 0700);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("KV_TRACE=1");
    env.push_back("XDG_CONFIG_HOME=" + folder + "/config");
    env.push_back("XDG_DATA_HOME=" + folder + "/data");
    env.push_back("XDG_RUNTIME_DIR=" + folder + "/runtime");
    return env;
}

void BM_StartupBesideBareWindow(benchmark::State& state)
{
    int rounds = 9;
    if (const char* r = std::getenv("KV_STARTUP_ROUNDS"))
        rounds = std::max(1, std::atoi(r));
    TempFolder folder;
    if (folder.path.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::vector<std::string> env = environmentIn(folder.path);
    const std::string program = KV_RUNTIME_EXE, bare = KV_BARE_WINDOW_EXE;

    std::vector<double> wall[2], cpu[2], peak[2];
    int widgets[2] = {0, 0};
    for (auto _ : state) {
        // One unmeasured round: the files in the page cache, the settings file there.
        for (const std::string* exe : {&bare, &program})
            if (!runToFirstActivation(*exe, env)) {
                state.SkipWithError(g_failure.c_str());
                return;
            }
        for (int r = 0; r < rounds; ++r) {
            for (int k = 0; k < 2; ++k) {
                const int which = (r % 2 == 0) ? k : 1 - k;  // 0 the program, 1 the anchor
                const auto s = runToFirstActivation(which == 0 ? program : bare, env);
                if (!s) {
                    state.SkipWithError(g_failure.c_str());
                    return;
                }
                wall[which].push_back(s->wallMs);
                cpu[which].push_back(s->cpuMs);
                peak[which].push_back(s->peakMiB);
                widgets[which] = s->widgets;
            }
        }
    }
    const double wallRatio = median(wall[0]) / median(wall[1]);
    const double cpuRatio = median(cpu[0]) / median(cpu[1]);
    const double peakRatio = median(peak[0]) / median(peak[1]);
    state.counters["wall_ratio"] = wallRatio;
    state.counters["cpu_ratio"] = cpuRatio;
    state.counters["peak_ratio"] = peakRatio;
    state.counters["program_ms"] = median(wall[0]);
    state.counters["anchor_ms"] = median(wall[1]);
    state.counters["program_MiB"] = median(peak[0]);
    state.counters["anchor_MiB"] = median(peak[1]);
    state.counters["program_widgets"] = widgets[0];
    std::printf("start-up to first activation over %d rounds (medians), program / bare window:\n"
                "  wall %.1f / %.1f ms = %.2fx   cpu %.1f / %.1f ms = %.2fx   peak %.1f / %.1f MiB = %.2fx"
                "   widgets %d / %d   (goal: wall and peak at most 1.5x)\n",
                rounds, median(wall[0]), median(wall[1]), wallRatio, median(cpu[0]), median(cpu[1]), cpuRatio,
                median(peak[0]), median(peak[1]), peakRatio, widgets[0], widgets[1]);
}
BENCHMARK(BM_StartupBesideBareWindow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
