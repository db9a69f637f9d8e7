// Fuzz target of the merge by time: two files are read as the merge reads
// them, matched and merged. Input: a byte for the tolerance and the merge's
// options, the master's text up to a NUL byte, then the added file's text.
// Properties: a file's row times are in row order one per row, and sorted
// by time and row; every master row gets the partner a search of all rows
// finds (the nearest within the tolerance, the earlier at equal distance,
// the first row among equal times); and the merged file reads back as the
// merged table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "extension/import/merge_match.h"
#include "extension/import/merge_reader.h"
#include "fuzz_tables.h"

using namespace kvdata;

namespace {

bool readFile(const std::string& text, const char* name, vyt::Data& data)
{
    try {
        data = vytmerge::parse(text, name);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

void checkTimes(const vyt::Data& d, const vytmerge::Times& t)
{
    using kvfuzz::check;
    check(t.byRow.size() == d.rowCount() && t.sorted.size() == d.rowCount(), "one time per row");
    std::vector<bool> seen(t.byRow.size());
    for (std::size_t i = 0; i < t.sorted.size(); ++i) {
        const auto [time, row] = t.sorted[i];
        check(row < t.byRow.size() && !seen[row] && t.byRow[row] == time, "the sorted times are the rows' times");
        seen[row] = true;
        if (i > 0)
            check(t.sorted[i - 1] < t.sorted[i], "the times are sorted by time and row");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using kvfuzz::check;
    kvfuzz::Input in(data, size);
    const uint8_t how = in.byte();
    const std::int64_t tolerance = int64_t(how % 21) * 500000;
    const std::string masterText = in.until('\0');
    const std::string addedText = in.rest();

    vyt::Data master, added;
    if (!readFile(masterText, "master.csv", master))
        return 0;
    const vytmerge::Times mt = vytmerge::times(master);
    checkTimes(master, mt);
    if (!readFile(addedText, "added.csv", added))
        return 0;
    const vytmerge::Times at = vytmerge::times(added);
    checkTimes(added, at);

    const vytmerge::Match m = vytmerge::match(mt, at, tolerance);
    check(m.chosen.size() == mt.byRow.size(), "one partner or none per master row");
    std::uint32_t matched = 0;
    std::int64_t largest = 0;
    for (std::size_t r = 0; r < mt.byRow.size(); ++r) {
        const std::int64_t t = mt.byRow[r];
        std::int32_t best = -1;
        for (std::size_t j = 0; j < at.byRow.size(); ++j) {
            const std::int64_t d = std::llabs(at.byRow[j] - t);
            if (d > tolerance)
                continue;
            if (best < 0) {
                best = std::int32_t(j);
                continue;
            }
            const std::int64_t b = std::llabs(at.byRow[best] - t);
            const bool bLater = at.byRow[best] > t, jLater = at.byRow[j] > t;
            if (d < b || (d == b && !jLater && bLater))
                best = std::int32_t(j);
        }
        check(m.chosen[r] == best, "each master row gets the nearest partner within the tolerance");
        if (best >= 0) {
            ++matched;
            largest = std::max<std::int64_t>(largest, std::llabs(at.byRow[best] - t));
        }
    }
    check(m.matched == matched && m.largest == largest, "the match counts its partners and largest distance");

    vyt::Data merged;
    try {
        merged = vytmerge::merge(master, {added}, tolerance, how & 0x40, how & 0x80);
    } catch (const std::runtime_error&) {
        check(matched == 0, "a merge with partners does not fail");
        return 0;
    }
    const std::string bytes = vytmerge::output(merged);
    vyt::Data again;
    try {
        again = vytmerge::parse(bytes, "merged.csv");
    } catch (const std::runtime_error& e) {
        kvfuzz::fail("the merged file reads", std::string(e.what()) + "\n" + bytes);
    }
    if (again.fields != merged.fields || kvfuzz::rows(again) != kvfuzz::rows(merged))
        kvfuzz::fail("the merged file reads back as the merged table", bytes);
    return 0;
}
