// Fuzz target of the calibration read-outs and their plateau reader: the
// conductivities an instrument's memory holds become one value per bath, on
// the conductivity page or the Compare page.
//
// Input: a byte of modes: bit 2 set reads plateaus from a bare list (a
// threshold byte: 0 for 20, 1 for 1000, else 255 and a double; then the
// values); otherwise bits 0-1 choose the button (0 "Read ref inst C", 1 "Read
// cal inst N", 2 and 3 the Compare page's reference and instrument), bit 3
// makes the download end by Cancel, bit 4 opens the auxiliary link on the
// reference port, bit 5 puts five points on the page first (so that a
// filled column makes the fit run), and the instrument's memory follows: its
// number (two bytes), the series count (1 to 4), and per series its date (a
// year byte, month and day) and record count (two bytes), then each record's
// conductivity. A value is two bytes, a 16-bit number in 1/16 steps, or
// 0x8000 and eight bytes of a double.
//
// Properties: the plateaus are those of an independent reading of the
// values (a bath is a run of readings each within a tenth of the one before,
// from a reading at the threshold or above; a run of 30 or more gives the
// 15th smallest of its middle 30; a run open at the end is dropped); a
// read-out fills its column with them (the reference's in column 2, the
// instrument's in column 1, at most 100 rows, the other column as it was),
// leaves the page alone when there are none or the download was cancelled,
// names the instrument and the first record's date, and gives the borrowed
// reference port back; the Compare page shows each value to 4 decimals and
// the difference where both columns have one.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/clock.h"
#include "platform/memory_link.h"
#include "platform/serial.h"
#include "terminal/calib/conductivity/conductivity_page.h"
#include "terminal/calib/readout/cal_readout.h"
#include "terminal/calib/readout/plateaus.h"
#include "terminal/comm/download_session.h"
#include "terminal/comm/qr_obj_comm.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/series_table.h"

using namespace kvdata;
using namespace kvcomm;

namespace {

using kvfuzz::check;
using kvfuzz::fail;

double value(kvfuzz::Input& in)
{
    const int16_t v = static_cast<int16_t>(in.byte() | (in.byte() << 8));
    if (v == INT16_MIN)
        return in.real();
    return v / 16.0;
}

// The baths of a read-out, read here on their own terms.
std::vector<double> baths(const std::vector<double>& values, double threshold)
{
    std::vector<double> out;
    std::size_t from = 0, length = 0;  // the run: values[from .. from + length)
    const auto close = [&] {
        if (length >= 30) {
            const std::size_t first = from + (length - 29) / 2;
            std::vector<double> middle(values.begin() + static_cast<std::ptrdiff_t>(first),
                                       values.begin() + static_cast<std::ptrdiff_t>(first + 30));
            std::nth_element(middle.begin(), middle.begin() + 14, middle.end());
            out.push_back(middle[14]);
        }
        length = 0;
    };
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double before = i == 0 ? 0.0 : values[i - 1];
        const bool joins = before >= threshold && std::fabs(before - values[i]) / before <= 0.1;
        if (joins) {
            if (length == 0)
                from = i;
            ++length;
        } else {
            close();
        }
    }
    return out;
}

double number(const std::string& text, const char* what)
{
    double v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size())
        fail(what, "not a number: \"" + text + "\"");
    return v;
}

void near(const std::string& text, double want, int decimals, const char* what)
{
    const double got = number(text, what);
    if (!(std::fabs(got - want) <= 0.5 * std::pow(10.0, -decimals) * (1 + 1e-9) + std::fabs(want) * 4e-16))
        fail(what, text + " for " + std::to_string(want));
}

// The instrument's side: its terminal shows "Menu:" once the program has
// typed a blank, and then stays silent.
class Terminal : public InstrumentTerminal {
public:
    int32_t lines = 0;
    int32_t ReceivedLines() const override { return lines; }
    void ResetReceivedLines() override { lines = 0; }
    int64_t LastLineEndMs() const override { return 0; }
    std::string Tail(int) const override { return "Menu:"; }
};

struct Series {
    uint8_t year, month, day;
    std::vector<double> cond;
};

struct Bench {
    platform::FakeWaiter clock;
    std::shared_ptr<platform::MemoryLink> inst = platform::addMemoryLink("fuzz-cal-inst");
    std::shared_ptr<platform::MemoryLink> ref = platform::addMemoryLink("fuzz-cal-ref");
    TQrObjComm link, aux;
    Terminal terminal;
    TInstrumentDialogue dialogue{link, terminal};
    TCoefficientDialogue coef{dialogue};

    Bench()
    {
        platform::setWaiter(&clock);
        platform::mapSerialPort(1, "mem:fuzz-cal-inst");
        platform::mapSerialPort(2, "mem:fuzz-cal-ref");
        for (auto* l : {inst.get(), ref.get()})
            l->setStep([this](platform::MemoryLink& m, int64_t) {
                if (m.peerTake().find(' ') != std::string::npos)
                    terminal.lines = 1;
            });
        link.SetPort(1);
        link.Open();
        aux.SetPort(2);
    }
};

void resetStore()
{
    FreeMeasStore();
    MeasCount = 0;
    RefCount = 0;
    RecordsLoaded = RefTableLoaded = SelectionValid = false;
    SelFirst = SelLast = SelRecordCount = SelCount = 0;
    MeasHeader = NewMeasFileHeader();
    MeasFileBase.clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::prompt();
    static Bench* bench = new Bench;
    kvfuzz::Input in(data, size);
    const uint8_t modes = in.byte();

    if (modes & 4) {
        const uint8_t t = in.byte();
        double threshold = t == 0 ? 20.0 : t == 1 ? 1000.0 : t == 255 ? in.real() : static_cast<double>(t);
        if (std::isnan(threshold))
            threshold = 0;
        std::vector<double> values;
        while (!in.empty() && values.size() < static_cast<std::size_t>(MaxMeasCount))
            values.push_back(value(in));
        const std::vector<double> got = FindPlateaus(values, threshold);
        const std::vector<double> want = baths(values, threshold);
        if (got.size() != want.size() || !std::equal(got.begin(), got.end(), want.begin()))
            fail("the plateaus are the baths' middle values", std::to_string(got.size()) + " plateaus, " +
                                                                      std::to_string(want.size()) + " baths");
        // The Compare page shows a column of them.
        TCompareTable compare;
        compare.SetColumn(2, got, "Inst: 1");
        check(compare.Rows() >= static_cast<int>(got.size()) && compare.Rows() >= 4, "the Compare page grows");
        for (int r = 1; r <= compare.Rows(); ++r) {
            const bool has = r <= static_cast<int>(got.size());
            if (has)
                near(compare.Cell(2, r), got[static_cast<std::size_t>(r - 1)], 4, "the Compare page shows 4 decimals");
            else
                check(compare.Cell(2, r).empty(), "rows without a value are empty");
            check(compare.Cell(3, r).empty(), "no difference without both values");
        }
        return 0;
    }

    // The instrument's memory.
    resetStore();
    const int button = modes & 3;
    const bool cancel = modes & 8;
    const int32_t instrument = in.byte() | (in.byte() << 8);
    const int seriesCount = 1 + in.byte() % 4;
    std::vector<Series> series;
    std::size_t total = 0;
    for (int k = 0; k < seriesCount; ++k) {
        Series s;
        s.year = in.byte() % 100;
        s.month = static_cast<uint8_t>(1 + in.byte() % 12);
        s.day = static_cast<uint8_t>(1 + in.byte() % 28);
        const std::size_t count = in.byte() | (in.byte() << 8);
        for (std::size_t r = 0; r < count && total + 8 < static_cast<std::size_t>(MaxMeasCount) && !in.empty();
             ++r, ++total)
            s.cond.push_back(value(in));
        if (s.cond.empty())
            s.cond.push_back(35);
        series.push_back(s);
    }

    Bench& b = *bench;
    TConductivityPage page;
    // Cells already there: the read-out changes only its own column. With
    // bit 5 five points stand ready, so a filled column makes the fit run.
    const int ready = modes & 32 ? 5 : 1;
    page.SetRowCount(std::max(ready, page.Table.RowCount()));
    for (int r = 1; r <= ready; ++r) {
        page.Table.SetCell(1, r, std::to_string(10000 * r) + ".0");
        page.Table.SetCell(2, r, std::to_string(10 * r) + ".000000");
        page.CommitCell(1, r, false);
        page.CommitCell(2, r, false);
    }
    std::vector<std::string> before[3];
    for (int c = 1; c <= 2; ++c)
        for (int r = 1; r <= page.Table.RowCount(); ++r)
            before[c].push_back(page.Table.Cell(c, r));
    const auto earlier = [&](int c, int r) {
        return r <= static_cast<int>(before[c].size()) ? before[c][static_cast<std::size_t>(r - 1)] : std::string();
    };
    TCalHost host;
    host.DataFolder = [] { return kvfuzz::workFolder().string(); };
    host.AuxComm = &b.aux;
    host.RefInstPort = [] { return 2; };
    int downloads = 0;
    host.CalibrationDownload = [&](bool) {
        ++downloads;
        resetStore();
        MeasHeader.InstrumentNo = instrument;
        int32_t no = 0;
        for (const Series& s : series) {
            ++RefCount;
            TRefRecord& r = RefTable[RefCount];
            r = TRefRecord{};
            r.FirstRec = MeasCount + 1;
            r.MeasNo = no + 1;
            for (double c : s.cond) {
                TMeasRecord rec = EmptyMeasRecord();
                rec.Year = s.year;
                rec.Month = s.month;
                rec.Day = s.day;
                rec.MeasNo = ++no;
                rec.Cond = c;
                if (!AppendMeasRecord(rec))
                    break;
            }
        }
        RecordsLoaded = true;
        return cancel ? mrCancel : 1;
    };
    std::string number;
    TCalReadout readout(b.coef, page, host, number);
    const bool auxOpen = modes & 16;
    if (auxOpen)
        b.aux.Open();
    else
        b.aux.Close();

    const Series& last = series.back();
    const bool reference = button == 0 || button == 2;
    std::vector<double> want = last.cond.size() > 30 ? baths(last.cond, button == 1 ? 1000.0 : 20.0)
                                                      : std::vector<double>();
    if (cancel)
        want.clear();
    switch (button) {
    case 0: readout.ReadReference(); break;
    case 1: readout.ReadCalibrated(); break;
    case 2: readout.CompareReference(); break;
    default: readout.CompareCalibrated(); break;
    }
    check(downloads == 1, "a read-out downloads the instrument once");
    check(!readout.Running, "the read-out has ended");
    check(b.link.Port() == 1 && b.link.IsOpen(), "the instrument link is back on its own port");
    if (reference)
        check(b.aux.IsOpen() == auxOpen, "the auxiliary link is as it was");

    char date[16] = "";
    if (last.year != 80)
        std::snprintf(date, sizeof date, "%04d.%02d.%02d", last.year < 80 ? 2000 + last.year : 1900 + last.year,
                      last.month, last.day);
    const std::string inst = std::to_string(instrument);
    if (button <= 1) {
        const int col = button == 0 ? 2 : 1;
        const int decimals = button == 0 ? 6 : 1;
        const TPointTable& t = page.Table;
        check(t.RowCount() >= TPointTable::MinRows && t.RowCount() <= TPointTable::MaxRows,
              "the page keeps 3 to 100 rows");
        const std::size_t shown = std::min<std::size_t>(want.size(), TPointTable::MaxRows);
        for (int r = 1; r <= t.RowCount(); ++r) {
            const auto i = static_cast<std::size_t>(r - 1);
            if (want.empty())
                check(t.Cell(col, r) == earlier(col, r), "without baths the page stays as it was");
            else if (i < shown)
                near(t.Cell(col, r), want[i], decimals, "the column holds the baths");
            else
                check(t.Cell(col, r).empty(), "the column holds nothing below the baths");
            check(t.Cell(3 - col, r) == earlier(3 - col, r), "the other column stays as it was");
        }
        if (!want.empty() && button == 0)
            check(readout.RefLabel == "Inst: " + inst + " - " + date, "the reference label names it and its date");
        if (!want.empty() && button == 1) {
            check(number == inst, "the page takes the instrument's number");
            check(readout.CalLabel == date, "the instrument's label is its date");
        }
    } else {
        const int col = button == 2 ? 1 : 2;
        const TCompareTable& c = readout.Compare;
        check(c.Rows() >= static_cast<int>(want.size()), "the Compare page holds every bath");
        for (int r = 1; r <= c.Rows(); ++r) {
            const auto i = static_cast<std::size_t>(r - 1);
            if (i < want.size())
                near(c.Cell(col, r), want[i], 4, "the Compare page shows the baths");
            else
                check(c.Cell(col, r).empty(), "the Compare page holds nothing below the baths");
        }
        if (!want.empty())
            check(c.Cell(col, 0) == "Inst: " + inst, "the Compare column names the instrument");
    }
    resetStore();
    return 0;
}
