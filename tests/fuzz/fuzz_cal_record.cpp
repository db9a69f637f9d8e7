// Fuzz target of the calibration record reader (the "Inst file" load of the
// Temperature and Conductivity pages): any file is loaded into a page.
//
// Input: a kind byte (bit 0: a conductivity record, else a temperature
// record), then the file's bytes (Windows-1252, as they are read from disk).
//
// Properties: the page's table keeps between 3 and 100 rows whatever row
// numbers the file names; a record without a point leaves the page as it was
// and reports no instrument; the record written from what was loaded loads
// again into a fresh page, with nothing reported, as the same instrument,
// options, formula and points (every row with a factor or resistance keeps
// both its cells, no other row gets one); the file read with CR, LF, LF CR or
// CR CR LF line ends in place of its CR LF ones loads as it does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/codepage.h"
#include "platform/lines.h"
#include "terminal/calib/conductivity/conductivity_page.h"
#include "terminal/calib/records/cal_records.h"
#include "terminal/calib/thermistor/thermistor_page.h"

using namespace kvdata;

namespace {

bool sameRows(const TPointTable& a, const TPointTable& b)
{
    for (int r = 1; r <= std::max(a.RowCount(), b.RowCount()); ++r) {
        const bool written = !a.Cell(1, r).empty();
        if (written) {
            if (b.Cell(1, r) != a.Cell(1, r) || b.Cell(2, r) != a.Cell(2, r))
                return false;
        } else if (!b.Cell(1, r).empty()) {
            return false;
        }
    }
    return true;
}

bool rowsInLimits(const TPointTable& t)
{
    return t.RowCount() >= TPointTable::MinRows && t.RowCount() <= TPointTable::MaxRows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using kvfuzz::check;
    kvfuzz::prompt();
    kvfuzz::Input in(data, size);
    const bool conductivity = in.byte() & 1;
    const std::string text = platform::cp1252ToUtf8(in.rest());

    // The same lines with other line ends (a CR LF, LF CR or CR CR LF of the
    // input stands for one line end; its lines are joined anew with `eol`).
    const auto withLineEnds = [&](const char* eol) {
        std::string out;
        for (const std::string& line : platform::splitLines(text))
            out += line + eol;
        return out;
    };

    if (conductivity) {
        TConductivityPage page;
        const TRecordLoad first = LoadConductivityRecord(page, text);
        check(rowsInLimits(page.Table), "the conductivity table keeps 3 to 100 rows");
        for (const char* eol : {"\r\n", "\n", "\r", "\n\r", "\r\r\n"}) {
            TConductivityPage other;
            const TRecordLoad r = LoadConductivityRecord(other, withLineEnds(eol));
            check(r.NoData == first.NoData && r.Instrument == first.Instrument && other.Formula == page.Formula &&
                      sameRows(page.Table, other.Table) && sameRows(other.Table, page.Table),
                  "every line-end form loads as the record does");
        }
        if (first.NoData) {
            const TConductivityPage fresh;
            check(!first.HasInstrument && page.Formula == fresh.Formula && sameRows(page.Table, fresh.Table),
                  "a record without a point changes nothing");
            return 0;
        }
        const std::string instrument = first.HasInstrument ? first.Instrument : std::string();
        const std::string written = ConductivityRecordText(page, instrument);
        TConductivityPage back;
        const TRecordLoad second = LoadConductivityRecord(back, written);
        check(second.Problem.empty(), "a written record loads without a problem");
        check(second.HasInstrument && second.Instrument == instrument, "the instrument reads back");
        check(back.Formula == page.Formula, "the formula reads back");
        check(sameRows(page.Table, back.Table), "the points read back");
    } else {
        TThermistorPage page;
        const TRecordLoad first = LoadTemperatureRecord(page, text);
        check(rowsInLimits(page.Table), "the temperature table keeps 3 to 100 rows");
        for (const char* eol : {"\r\n", "\n", "\r", "\n\r", "\r\r\n"}) {
            TThermistorPage other;
            const TRecordLoad r = LoadTemperatureRecord(other, withLineEnds(eol));
            check(r.NoData == first.NoData && r.Instrument == first.Instrument && other.CoefCount == page.CoefCount &&
                      other.OldKelvin == page.OldKelvin && other.Lsqfit == page.Lsqfit &&
                      sameRows(page.Table, other.Table) && sameRows(other.Table, page.Table),
                  "every line-end form loads as the record does");
        }
        if (first.NoData) {
            const TThermistorPage fresh;
            check(!first.HasInstrument && page.CoefCount == fresh.CoefCount && page.OldKelvin == fresh.OldKelvin &&
                      page.Lsqfit == fresh.Lsqfit && sameRows(page.Table, fresh.Table),
                  "a record without a point changes nothing");
            return 0;
        }
        const std::string instrument = first.HasInstrument ? first.Instrument : std::string();
        const std::string written = TemperatureRecordText(page, instrument);
        TThermistorPage back;
        const TRecordLoad second = LoadTemperatureRecord(back, written);
        check(second.Problem.empty(), "a written record loads without a problem");
        check(second.HasInstrument && second.Instrument == instrument, "the instrument reads back");
        check(back.CoefCount == page.CoefCount && back.OldKelvin == page.OldKelvin, "the options read back");
        check(!page.LsqfitEnabled() || back.Lsqfit == page.Lsqfit, "LSQFIT reads back");
        check(sameRows(page.Table, back.Table), "the points read back");
    }
    return 0;
}
