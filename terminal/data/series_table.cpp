/*
 * Keeps the open set's series table in memory and in its .RF2 file, and times the records from it.
 * Reading decodes fixed 72-byte little-endian records, checks that series starts rise strictly,
 * and only then copies them into entries 1..RefCount. Writing encodes the table and commits it
 * through a SafeFileGroup checked against the open set. When no table was loaded, BuildRefTable
 * derives one from records with a non-zero Interval and writes it. CheckSeriesDates and
 * RestampFromRefTable then rewrite each record's time as series start plus (MeasNo minus the
 * series' first number) times the interval.
 */
#include "terminal/data/series_table.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>
#include <algorithm>
#include <sys/stat.h>

#include "platform/prompt.h"
#include "platform/trace.h"
#include "terminal/data/globals.h"
#include "terminal/data/le_bytes.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/set_commit.h"

namespace kvdata {

TSeriesTableState SeriesTableState;

namespace {

constexpr std::size_t RefSize = sizeof(TRefRecord);

// Days from 30 December 1899 of the earliest and latest dates a record can be
// stamped with (years 1 and 9999).
constexpr double MinDateTime = -693593.0;
constexpr double MaxDateTime = 2958466.0;

// Local time now, to the second, as days since 30 December 1899; used when a series start is not a
// valid date.
TDateTime nowDateTime()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday)
           + EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec, 0);
}

// The record's own date and time; false when it is not a valid one.
bool recordDateTime(const TMeasRecord& r, TDateTime& dt)
{
    // A record marked as having no time counts as valid at day 0, so its series is stamped from
    // that day rather than from now.
    if (r.Year == NoTimeYear) {
        dt = 0.0;
        return true;
    }
    TDateTime d, t;
    if (!TryEncodeDate(FullYear(r.Year), r.Month, r.Day, d) || !TryEncodeTime(r.Hour, r.Min, r.Sec, 0, t))
        return false;
    dt = d + t;
    return true;
}

bool refDateTime(const TRefRecord& r, TDateTime& dt)
{
    // The six time bytes go into an otherwise zero record, so series starts pass the same validity
    // check as records.
    TMeasRecord m{};
    m.Year = r.Year;
    m.Month = r.Month;
    m.Day = r.Day;
    m.Hour = r.Hour;
    m.Min = r.Min;
    m.Sec = r.Sec;
    return recordDateTime(m, dt);
}

// Rewrites the six time bytes of record i from start + steps x interval seconds.
void stampRecord(int32_t i, TDateTime start, int64_t steps, int64_t interval)
{
    // Example: 3 steps at an interval of 20 s add 60/86400 of a day to start; a non-finite or
    // out-of-calendar result leaves the record untouched.
    const double dt = start + double(steps) * double(interval) / 86400.0;
    if (!std::isfinite(dt) || dt < MinDateTime || dt >= MaxDateTime)
        return;  // beyond any calendar: the record keeps its bytes
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(dt, y, mo, d, h, mi, s, ms);
    TMeasRecord& r = MeasRec(i);
    // Only two year digits are stored, e.g. 2024 becomes 24.
    r.Year = static_cast<uint8_t>(y % 100);
    r.Month = static_cast<uint8_t>(mo);
    r.Day = static_cast<uint8_t>(d);
    r.Hour = static_cast<uint8_t>(h);
    r.Min = static_cast<uint8_t>(mi);
    r.Sec = static_cast<uint8_t>(s);
}

std::string g_refFileError;

} // namespace

std::string EncodeRefTable()
{
    // Entry i lands at offset (i - 1) x 72, so series 1 comes first; RefCount 0 gives an empty
    // string.
    std::string bytes(static_cast<std::size_t>(RefCount) * RefSize, '\0');
    for (int32_t i = 1; i <= RefCount; ++i)
        EncodeRefRecord(RefTable[i], reinterpret_cast<unsigned char*>(bytes.data()) + (i - 1) * RefSize);
    return bytes;
}

TRefRecord DefaultRefRecord()
{
    TRefRecord r;
    // FirstRec, MeasNo, the time bytes and Interval stay zero; the caller fills them.
    std::memset(&r, 0, sizeof r);
    r.AirPress = DefaultAirPress;
    r.StartLat = r.StartLon = r.EndLat = r.EndLon = DefaultRefPosition;
    r.Integration = 0;
    r.TimeZone = DefaultTimeZone;
    r.SeriesSal = DefaultSeriesSal;
    r.ChartDatum = 0.0;
    return r;
}

void EncodeRefRecord(const TRefRecord& r, unsigned char* b)
{
    using namespace lebytes;
    // These offsets match the static_asserts of TRefRecord, and lebytes fixes the byte order
    // whatever the host.
    put<int32_t>(b + 0, r.FirstRec);
    put<int32_t>(b + 4, r.MeasNo);
    b[8] = r.Year;
    b[9] = r.Month;
    b[10] = r.Day;
    b[11] = r.Hour;
    b[12] = r.Min;
    b[13] = r.Sec;
    put<int16_t>(b + 14, r.Interval);
    put<float>(b + 16, r.AirPress);
    put<double>(b + 20, r.StartLat);
    put<double>(b + 28, r.StartLon);
    put<double>(b + 36, r.EndLat);
    put<double>(b + 44, r.EndLon);
    put<int16_t>(b + 52, r.Integration);
    put<int16_t>(b + 54, r.TimeZone);
    put<double>(b + 56, r.SeriesSal);
    put<double>(b + 64, r.ChartDatum);
}

TRefRecord DecodeRefRecord(const unsigned char* b)
{
    using namespace lebytes;
    TRefRecord r;
    r.FirstRec = get<int32_t>(b + 0);
    r.MeasNo = get<int32_t>(b + 4);
    r.Year = b[8];
    r.Month = b[9];
    r.Day = b[10];
    r.Hour = b[11];
    r.Min = b[12];
    r.Sec = b[13];
    r.Interval = get<int16_t>(b + 14);
    r.AirPress = get<float>(b + 16);
    r.StartLat = get<double>(b + 20);
    r.StartLon = get<double>(b + 28);
    r.EndLat = get<double>(b + 36);
    r.EndLon = get<double>(b + 44);
    r.Integration = get<int16_t>(b + 52);
    r.TimeZone = get<int16_t>(b + 54);
    r.SeriesSal = get<double>(b + 56);
    r.ChartDatum = get<double>(b + 64);
    return r;
}

bool CheckSeriesStarts(const TRefRecord* table, int32_t count, int32_t recordCount, std::string* why)
{
    if (count > MaxRefCount) {
        if (why)
            *why = "it lists more than " + std::to_string(MaxRefCount) + " series";
        return false;
    }
    // Starting at 0 makes the first FirstRec at least 1; starts 1, 40, 40 fail at series 3 because
    // equal values are out of order.
    int32_t previous = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t first = table[i].FirstRec;
        if (first <= previous || first < 1 || (recordCount >= 0 && first > recordCount)) {
            if (why)
                *why = "the first record of series " + std::to_string(i + 1) + " is out of order";
            return false;
        }
        previous = first;
    }
    return true;
}

bool ReadRefFileBytes(const std::string& path, std::size_t limit, std::string& bytes, std::string* why,
                      bool* unreadable)
{
    *unreadable = false;
    if (ReadWholeFile(path, bytes, limit, why))
        return true;
    struct stat st;
    *unreadable = !(::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) > limit);
    return false;
}

bool ReadRefFile(const std::string& Base, std::string* why, bool* unreadable)
{
    // Reset before any check, so every failing path leaves an empty table with RefTableLoaded
    // clear.
    RefCount = 0;
    RefTableLoaded = false;
    SelSeries = CurSeries = 1;
    if (unreadable)
        *unreadable = false;
    const std::string path = FindFileCaseless(Base + ".RF2");
    std::string bytes;
    std::string reason;
    bool notRead = false;
    if (path.empty()) {
        reason = "the file is missing";
    } else if (!ReadRefFileBytes(path, (MaxRefCount + 1) * RefSize, bytes, &reason, &notRead)) {
        if (unreadable)
            *unreadable = notRead;
    } else {
        if (bytes.size() % RefSize != 0)
            reason = "its size is not a whole number of series records";
        else if (bytes.size() / RefSize > MaxRefCount)
            reason = "it lists more than " + std::to_string(MaxRefCount) + " series";
    }
    // Decoded into a local vector so that RefTable is changed only after the whole file passed the
    // checks.
    std::vector<TRefRecord> table;
    if (reason.empty()) {
        const int32_t n = static_cast<int32_t>(bytes.size() / RefSize);
        table.resize(n);
        for (int32_t i = 0; i < n; ++i)
            table[i] = DecodeRefRecord(reinterpret_cast<const unsigned char*>(bytes.data()) + i * RefSize);
        // The upper bound applies only once records are loaded; failure shows as a non-empty
        // reason, not through the return value.
        CheckSeriesStarts(table.data(), n, RecordsLoaded ? MeasCount : -1, &reason);
    }
    if (!reason.empty()) {
        if (why)
            *why = reason;
        return false;
    }
    for (std::size_t i = 0; i < table.size(); ++i)
        RefTable[i + 1] = table[i];
    RefCount = static_cast<int32_t>(table.size());
    RefTableLoaded = RefCount > 0;
    return true;
}

bool ReadCurrentRefFile(std::string* why)
{
    return ReadRefFile(MeasFileBase, why);
}

const std::string& RefFileError() { return g_refFileError; }

bool WriteRefFile(const std::string& Base)
{
    // A table held for a set read from its files is written only over those
    // files.
    const std::string bytes = EncodeRefTable();
    // expectOpenSet makes the commit refuse when the set's files changed since they were opened;
    // the group's error is kept for RefFileError.
    SafeFileGroup group(Base);
    group.expectOpenSet();
    group.add(Base + ".RF2").write(bytes.data(), bytes.size());
    const bool ok = group.finish() && group.commit();
    g_refFileError = ok ? std::string() : group.error();
    if (!ok)
        platform::trace("series table not written: " + group.error());
    return ok;
}

void BuildRefTable()
{
    if (RefTableLoaded)
        return;
    RefCount = 0;
    const int32_t n = StoredMeasCount();
    // A non-zero Interval starts a series and FirstRec is 1-based: intervals 10, 0, 0, 5, 0 give
    // starts 1 and 4. Scanning stops at 1000 series.
    for (int32_t i = 0; i < n && RefCount < MaxRefCount; ++i) {
        const TMeasRecord& rec = MeasRec(i);
        if (rec.Interval == 0)
            continue;
        TRefRecord r = DefaultRefRecord();
        r.FirstRec = i + 1;
        r.MeasNo = rec.MeasNo;
        r.Year = rec.Year;
        r.Month = rec.Month;
        r.Day = rec.Day;
        r.Hour = rec.Hour;
        r.Min = rec.Min;
        r.Sec = rec.Sec;
        r.Interval = rec.Interval;
        RefTable[++RefCount] = r;
    }
    RefTableLoaded = true;
    if (RefCount > 0) {
        // The download's start position goes to series 1 and its end to the last series; with one
        // series both land on the same entry.
        if (DownloadPositions.Valid) {
            RefTable[1].StartLat = DownloadPositions.StartLat;
            RefTable[1].StartLon = DownloadPositions.StartLon;
            RefTable[RefCount].EndLat = DownloadPositions.EndLat;
            RefTable[RefCount].EndLon = DownloadPositions.EndLon;
            // The last series of several has no start position of its own: it
            // keeps the missing marker rather than a made-up 0, 0.
        }
        // A table that replaces an unusable one keeps the old file as a backup.
        WriteRefFile(MeasFileBase);
    }
    SelSeries = CurSeries = 1;
}

void CheckSeriesDates()
{
    if (!RefTableLoaded)
        BuildRefTable();
    // Defaults for records before the first series start: MeasNo 3 there is stamped (3 - 1) x 5 =
    // 10 s after day 0.
    TDateTime start = 0.0;
    int64_t firstNo = 1;
    int64_t interval = 5;
    const int32_t n = StoredMeasCount();
    for (int32_t i = 0; i < n; ++i) {
        const TMeasRecord& rec = MeasRec(i);
        if (rec.Interval != 0) {
            firstNo = rec.MeasNo;
            interval = rec.Interval;
            if (!recordDateTime(rec, start)) {
                start = nowDateTime();
                if (!BatchMode)
                    platform::warn("Invalid date found. Starting time set to present time.");
            }
        }
        // The start record itself gets 0 steps. Example: a start at MeasNo 100, 12:00:00, interval
        // 10 stamps MeasNo 103 as 12:00:30.
        stampRecord(i, start, int64_t(MeasRec(i).MeasNo) - firstNo, interval);
    }
}

void RestampFromRefTable()
{
    // With no table the records keep their times.
    if (RefCount < 1)
        return;
    int32_t s = 1;
    TDateTime start;
    if (!refDateTime(RefTable[1], start))
        start = nowDateTime();
    const int32_t n = StoredMeasCount();
    for (int32_t i = 0; i < n; ++i) {
        const int32_t measNo = MeasRec(i).MeasNo;
        // Moves on by at most one series per record, once MeasNo reaches the next series' MeasNo.
        if (s < RefCount && measNo >= RefTable[s + 1].MeasNo) {
            ++s;
            if (!refDateTime(RefTable[s], start))
                start = nowDateTime();
        }
        stampRecord(i, start, int64_t(measNo) - RefTable[s].MeasNo, RefTable[s].Interval);
    }
}

void SeriesRecordRange(int32_t s, int32_t& first, int32_t& last)
{
    first = 0;
    last = -1;
    if (s < 1 || s > RefCount)
        return;
    // Example: starts 1 and 40 with MeasCount 100 give series 1 records 0..38 and series 2 records
    // 39..99.
    first = RefTable[s].FirstRec - 1;
    last = s < RefCount ? RefTable[s + 1].FirstRec - 2 : MeasCount - 1;
}

} // namespace kvdata
