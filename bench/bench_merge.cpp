// Merge by time: matching two files of 1,000,000 rows, reading and indexing
// a file of the reader's largest size (200,000 rows), and merging and writing
// such a file with one added file. Each reports rows per second.
//
// The row times are random (a fixed seed, so runs compare) and in no order:
// evenly spaced, rising times are the matcher's best case. Each figure stands
// on its own: the allocator keeps fixed thresholds instead of adapting them to
// what ran before, every benchmark gives the memory of the ones before back to
// the system and builds its own inputs, and one untimed run primes the heap,
// so the timed runs are a steady state whatever the order of the benchmarks.
#include "extension/import/merge_match.h"
#include "extension/import/merge_reader.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

const std::int64_t kStart = vyt::stamp("2024-05-01", "00:00:00");

// A table of `rows` rows whose times are spread at random, to the
// microsecond, over `rows` seconds from the start, in random order.
vyt::Data table(std::size_t rows, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<std::int64_t> offset(0, static_cast<std::int64_t>(rows) * 1000000 - 1);
    vyt::Data d;
    for (const char* f : {"DATE", "TIME", "T", "C"})
        vyt::addField(d, f, vyt::Column::Kind::Text);
    d.source = "bench.txt";
    for (std::size_t i = 0; i < rows; ++i) {
        const std::int64_t us = offset(random);
        auto [date, time] = vyt::unstamp(kStart + us / 1000000);
        char digits[8];
        std::snprintf(digits, sizeof digits, ".%06lld", static_cast<long long>(us % 1000000));
        time += digits;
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

// Memory freed by earlier benchmarks goes back to the system.
void freshHeap() { malloc_trim(0); }

void report(benchmark::State& state, std::size_t rows)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
    state.counters["rows_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * rows), benchmark::Counter::kIsRate);
}

void BM_MatchByTime(benchmark::State& state)
{
    freshHeap();
    const std::size_t rows = 1000000;
    const vytmerge::Times master = vytmerge::times(table(rows, 1));
    const vytmerge::Times added = vytmerge::times(table(rows, 2));
    const auto once = [&] {
        const vytmerge::Match m = vytmerge::match(master, added, 500000);
        benchmark::DoNotOptimize(m.matched);
    };
    once();
    for (auto _ : state)
        once();
    report(state, rows);
}
BENCHMARK(BM_MatchByTime)->Unit(benchmark::kMillisecond);

void BM_ReadAndIndex(benchmark::State& state)
{
    freshHeap();
    const std::size_t rows = vytmerge::kMaxRows;
    const std::string bytes = text(table(rows, 3));
    const auto once = [&] {
        const vyt::Data d = vytmerge::parse(bytes, "bench.txt");
        const vytmerge::Times t = vytmerge::times(d);
        benchmark::DoNotOptimize(t.sorted.data());
    };
    once();
    for (auto _ : state)
        once();
    report(state, rows);
}
BENCHMARK(BM_ReadAndIndex)->Unit(benchmark::kMillisecond);

void BM_MergeAndWrite(benchmark::State& state)
{
    freshHeap();
    const std::size_t rows = vytmerge::kMaxRows;
    const vyt::Data master = table(rows, 4);
    const std::vector<vyt::Data> added = {table(rows, 5)};
    const auto once = [&] {
        const vyt::Data merged = vytmerge::merge(master, added, 500000, true, false);
        const std::string bytes = vytmerge::output(merged);
        benchmark::DoNotOptimize(bytes.data());
    };
    once();
    for (auto _ : state)
        once();
    report(state, rows);
}
BENCHMARK(BM_MergeAndWrite)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Fixed thresholds: freed memory stays with the process until freshHeap,
    // and blocks below 32 MiB come from the heap, whatever ran before.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
