// Fuzz target of the download of stored series: the instrument's characters
// are fed to the session one by one, as the receive loop does (date,
// reference and data lines, ring-memory read-outs and their repair), and the
// read-out is stopped as the Stop button does. Input: one byte of modes
// (bit 0 live log, bit 1 text import, bit 2 satellite link handshake, bit 3
// the user is asked), then the characters.
// Properties: the store and the series table stay within their limits and
// every series starts at a record that was read; a read-out that was saved
// reads back as the records it held (count, numbers, times and values).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "terminal/comm/disk_refresh_guard.h"
#include "terminal/comm/download_repair.h"
#include "terminal/comm/download_session.h"
#include "terminal/data/dump_tracker.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"

using namespace kvdata;
using namespace kvcomm;

namespace {

void resetProgramState()
{
    FreeMeasStore();
    MeasCount = 0;
    MeasHeader = NewMeasFileHeader();
    MeasFileBase.clear();
    RefCount = 0;
    RecordsLoaded = RefTableLoaded = SetShown = SelectionValid = false;
    BatchMode = false;
    UseGpsPos = false;
    DumpActive = HandshakeOn = IridiumLinkUp = false;
    ErrList.Clear();
    ResetDiskRefreshGuard();
    SetGuardPeers(nullptr, nullptr);
    DownloadPositions = TDownloadPositions{};
    UpdateSensorFlags("");
}

bool sameRecord(const TMeasRecord& a, const TMeasRecord& b)
{
    return std::memcmp(&a, &b, 8) == 0 && a.MeasNo == b.MeasNo && std::memcmp(&a.Sal, &b.Sal, 5 * sizeof(double)) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using kvfuzz::check;
    kvfuzz::prompt();
    kvfuzz::Input in(data, size);
    const uint8_t modes = in.byte();
    const std::string chars = in.rest();

    resetProgramState();
    HandshakeOn = IridiumLinkUp = modes & 4;
    MeasFileBase = (kvfuzz::workFolder() / "dump").string();
    {
        TDownloadSession s;
        s.Silent = !(modes & 8);
        s.LogMode = modes & 1;
        s.FileImport = modes & 2;
        s.FormShow();
        for (char c : chars)
            s.ReceiveChar(c);
        if (s.Reading)
            s.StopReadout();
        if (s.Page == TDownloadPage::EndPos)
            s.CancelBtn3Click();

        check(s.HighestIndex < MaxMeasCount && MeasCount <= MaxMeasCount, "the store keeps its limit");
        check(s.SeriesCount >= 0 && s.SeriesCount <= MaxRefCount, "the series table keeps its limit");
        for (int32_t k = 1; k <= s.SeriesCount; ++k)
            check(RefTable[k].FirstRec >= 1 && RefTable[k].FirstRec <= s.HighestIndex + 1,
                  "every series starts at a record that was read");

        if (s.Saved) {
            const int32_t count = MeasCount, series = RefCount;
            std::vector<TMeasRecord> records;
            for (int32_t i = 0; i < count; ++i)
                records.push_back(MeasRec(i));
            FreeMeasStore();
            MeasCount = 0;
            RecordsLoaded = RefTableLoaded = false;
            BatchMode = true;
            check(OpenMeasFile(), "a saved read-out opens");
            if (MeasCount != count || RefCount != series)
                kvfuzz::fail("a saved read-out keeps its records and series",
                             "saved " + std::to_string(count) + " records in " + std::to_string(series) +
                                 " series, read " + std::to_string(MeasCount) + " in " + std::to_string(RefCount));
            for (int32_t i = 0; i < count; ++i)
                check(sameRecord(MeasRec(i), records[std::size_t(i)]), "a saved read-out keeps every record");
        }
        s.FormClose();
    }
    resetProgramState();
    return 0;
}
