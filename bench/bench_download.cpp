// Lines per second through the download session: a captured dump of 100,000
// data lines (one series of an STDc probe with oxygen) handed over character
// by character, as the receive loop does. A line is about 57 characters of 10
// bits on the wire (start, 8 data, stop), so a serial line at 9600 baud
// delivers about 17 such lines a second and one at 115,200 baud about 200;
// the goal here is at least 500,000.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "terminal/comm/download_session.h"
#include "terminal/data/meas_store.h"

using namespace kvdata;
using namespace kvcomm;

namespace {

constexpr int kLines = 100000;

const std::string& capturedDump()
{
    static const std::string dump = [] {
        std::string d = "DATE 24-03-05 TIME 12:00:00 INTERVAL 1S\r\nSCTDcOX 1234 AP 1013.25\r\n";
        d.reserve(std::size_t(kLines) * 64);
        char line[128];
        for (int n = 1; n <= kLines; ++n) {
            std::snprintf(line, sizeof line, "N%06d S%.3f C%.3f T%.3f P%.2f c%.2f OX %.1f\r\n", n,
                          34.0 + (n % 97) * 0.011, 40.0 + (n % 89) * 0.013, 4.0 + (n % 101) * 0.05,
                          1.0 + (n % 1000) * 0.5, 1480.0 + (n % 71) * 0.3, 90.0 + (n % 13));
            d += line;
        }
        return d;
    }();
    return dump;
}

void BM_DownloadLines(benchmark::State& state)
{
    const std::string& dump = capturedDump();
    for (auto _ : state) {
        TDownloadSession s;
        s.Silent = true;
        s.FileImport = true;  // no link: nothing is sent
        s.FormShow();
        for (char c : dump)
            s.ReceiveChar(c);
        if (s.HighestIndex != kLines - 1)
            state.SkipWithError("not every line reached the store");
        benchmark::DoNotOptimize(MeasRec(kLines - 1).Temp);
    }
    state.SetItemsProcessed(state.iterations() * (kLines + 2));
    state.SetBytesProcessed(state.iterations() * int64_t(dump.size()));
    state.counters["lines/s"] =
        benchmark::Counter(double(state.iterations()) * (kLines + 2), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_DownloadLines)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
