// Fuzz target of the native datasets: a text the import reads (the library's
// field format or logger text) is projected onto a measurement set and its
// side file, written, and loaded again. Input: the text.
// Properties: a projected set is written whole; it loads again with its side
// file, whose table keeps every field and cell that was read, one row per
// record; and the terminal program reads the set with one record per row.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "extension/import/native.h"
#include "fuzz_tables.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/series_table.h"

using namespace kvdata;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using kvfuzz::check;
    kvfuzz::prompt();
    const std::string text(reinterpret_cast<const char*>(data), size);

    vyt::Data table;
    table.source = "cast.txt";
    vytnative::Files files;
    try {
        if (!vytnative::parse(text, table))
            return 0;
        files = vytnative::project(table, text, kvfuzz::terminalFormula);
    } catch (const std::runtime_error&) {
        return 0;
    }

    const std::filesystem::path base = kvfuzz::workFolder() / "cast";
    try {
        vytnative::writeDataset(vytnative::mainFileName(base), files);
    } catch (const std::runtime_error& e) {
        kvfuzz::fail("a projected set is written", e.what());
    }
    try {
        vytnative::loadNativeSet(base.string(), kvfuzz::terminalFormula);
    } catch (const std::runtime_error& e) {
        kvfuzz::fail("a projected set loads again", e.what());
    }
    const vytnative::State& s = vytnative::state();
    check(s.active && s.data.rowCount() == table.rowCount() && s.times.size() == table.rowCount(),
          "a loaded set has one row per row read");
    check(s.data.fields.size() >= table.fields.size() &&
              std::equal(table.fields.begin(), table.fields.end(), s.data.fields.begin()),
          "a loaded set keeps every field read");
    for (std::size_t f = 0; f < table.fields.size(); ++f)
        for (std::size_t r = 0; r < table.rowCount(); ++r)
            check(s.data.columns[f].text(r) == table.columns[f].text(r), "a loaded set keeps every cell read");

    MeasFileBase = base.string();
    BatchMode = true;
    check(OpenMeasFile(), "the terminal program reads a projected set");
    check(MeasCount == int32_t(table.rowCount()), "the terminal program reads one record per row");
    FreeMeasStore();
    MeasCount = 0;
    RefCount = 0;
    RecordsLoaded = RefTableLoaded = false;
    vytnative::nativeEvent11();
    return 0;
}
