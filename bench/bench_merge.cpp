// Merge by time: matching two files of 1,000,000 rows, reading and indexing
// a file of the reader's largest size (200,000 rows), and merging and writing
// such a file with one added file. Each reports rows per second.
#include "extension/import/merge_match.h"
#include "extension/import/merge_reader.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const std::int64_t kStart = vyt::stamp("2024-05-01", "00:00:00");

// A table of `rows` rows one second apart from `offsetMicros` after the start,
// with every seventh row a little late.
vyt::Data table(std::size_t rows, std::int64_t offsetMicros)
{
    vyt::Data d;
    for (const char* f : {"DATE", "TIME", "T", "C"})
        vyt::addField(d, f, vyt::Column::Kind::Text);
    d.source = "bench.txt";
    for (std::size_t i = 0; i < rows; ++i) {
        const std::int64_t us = offsetMicros + (i % 7 == 0 ? 40000 : 0);
        auto [date, time] = vyt::unstamp(kStart + static_cast<std::int64_t>(i) + us / 1000000);
        const std::int64_t fraction = us % 1000000;
        if (fraction) {
            char digits[8];
            std::snprintf(digits, sizeof digits, ".%06lld", static_cast<long long>(fraction));
            time += digits;
        }
        vyt::addRow(d, std::vector<std::string>{date, time, std::to_string(10 + i % 100 * 0.01), "35.125"});
    }
    return d;
}

std::string text(const vyt::Data& d)
{
    std::string out = "DATE;TIME;T;C\n";
    for (std::size_t r = 0; r < d.rowCount(); ++r)
        out += d.text(r, 0) + ";" + d.text(r, 1) + ";" + d.text(r, 2) + ";" + d.text(r, 3) + "\n";
    return out;
}

void report(benchmark::State& state, std::size_t rows)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
    state.counters["rows_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * rows), benchmark::Counter::kIsRate);
}

void BM_MatchByTime(benchmark::State& state)
{
    const std::size_t rows = 1000000;
    const vytmerge::Times master = vytmerge::times(table(rows, 0));
    const vytmerge::Times added = vytmerge::times(table(rows, 300000));
    for (auto _ : state) {
        const vytmerge::Match m = vytmerge::match(master, added, 500000);
        benchmark::DoNotOptimize(m.matched);
    }
    report(state, rows);
}
BENCHMARK(BM_MatchByTime)->Unit(benchmark::kMillisecond);

void BM_ReadAndIndex(benchmark::State& state)
{
    const std::size_t rows = vytmerge::kMaxRows;
    const std::string bytes = text(table(rows, 250000));
    for (auto _ : state) {
        const vyt::Data d = vytmerge::parse(bytes, "bench.txt");
        const vytmerge::Times t = vytmerge::times(d);
        benchmark::DoNotOptimize(t.sorted.data());
    }
    report(state, rows);
}
BENCHMARK(BM_ReadAndIndex)->Unit(benchmark::kMillisecond);

void BM_MergeAndWrite(benchmark::State& state)
{
    const std::size_t rows = vytmerge::kMaxRows;
    const vyt::Data master = table(rows, 0);
    const std::vector<vyt::Data> added = {table(rows, 300000)};
    for (auto _ : state) {
        const vyt::Data merged = vytmerge::merge(master, added, 500000, true, false);
        const std::string bytes = vytmerge::output(merged);
        benchmark::DoNotOptimize(bytes.data());
    }
    report(state, rows);
}
BENCHMARK(BM_MergeAndWrite)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
