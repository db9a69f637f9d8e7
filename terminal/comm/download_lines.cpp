// The download session's line parsers: the reference, date and typed header
// lines, the data lines and the ring-memory read-out. The session
// (download_session.cpp) assembles the lines and hands each to them.
#include <cmath>
#include <cstdio>

#include "platform/clock.h"
#include "platform/prompt.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "terminal/comm/data_line.h"
#include "terminal/comm/download_repair.h"
#include "terminal/comm/download_session.h"
#include "terminal/data/dump_tracker.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_obj.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/seawater.h"
#include "terminal/data/series_table.h"

using namespace kvdata;

namespace kvcomm {

namespace {

// Accepts the characters that can occur in a signed decimal number; collectNumber uses it to find
// where a number ends.
bool isNumChar(char c) { return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The characters of {+ - . 0-9} from position i (0-based) on, after blanks,
// at most `max`; i moves past them.
std::string collectNumber(const std::string& s, std::size_t& i, std::size_t max)
{
    // Example: "  12.5x" with i=0 skips the two blanks, returns "12.5" and leaves i on 'x'; with
    // max 2 it would return "12" and stop on '.'.
    while (i < s.size() && s[i] == ' ')
        ++i;
    const std::size_t start = i;
    while (i < s.size() && isNumChar(s[i]) && i - start < max)
        ++i;
    return s.substr(start, i - start);
}

// Moves i past blanks only; a ':' or any other character stops it.
void skipBlanks(const std::string& s, std::size_t& i)
{
    while (i < s.size() && s[i] == ' ')
        ++i;
}

// The exact text "023" is taken as 23 without going through ReadDataValue; the decimal count it
// reports is discarded here.
bool readReal(const std::string& text, double& value)
{
    int decimals = 0;
    if (text == "023") {
        value = 23;
        return true;
    }
    return ReadDataValue(text, value, decimals);
}

// A two-character integer at 0-based position p.
bool twoDigits(const std::string& s, std::size_t p, int& v)
{
    // Fails when fewer than two characters remain from p, so short lines set DateError instead of
    // reading past the end.
    if (p + 2 > s.size())
        return false;
    int32_t n = 0;
    if (!ReadInteger(s.substr(p, 2), n))
        return false;
    v = n;
    return true;
}

} // namespace

// ---- header lines --------------------------------------------------------

void TDownloadSession::ParseRefLine()
{
    // The line is read through a reference to CurrentLine, so it must not change while this runs.
    const std::string& line = CurrentLine;
    if (IridiumLinkUp && HandshakeOn && Host.CountDumpLine)
        Host.CountDumpLine();

    std::size_t i = 0;  // 0-based position where the options are read
    // The word before the first blank names the sensors only while no sensor mask is known yet;
    // otherwise the else branch only looks for where the options begin.
    if (MeasHeader.SensorMask == 0) {
        // Salinity, temperature and depth are the starting mask, used when the first word is "REF"
        // or is too short to be read.
        MeasHeader.SensorMask = smSal | smTemp | smDepth;
        UpdateSensorFlags("");
        const std::size_t blank = line.find(' ');
        // i lands on the first blank, or on the end when the line has none.
        i = blank == std::string::npos ? line.size() : blank;
        int32_t candidate = 0;
        if (i + 1 < line.size()) {
            const std::string word = line.substr(0, i).substr(0, 10);
            bool understood = true;
            if (word != "REF") {
                MeasHeader.SensorMask = SensorTextToMask(word);
                MeasHeader.ProbeModel = ProbeModelFromText(word);
                UpdateSensorFlags("");
                // The word counts as understood only when its mask is non-zero and the text
                // rebuilt from that mask has the word's length; otherwise a dialog asks, or in
                // silent mode an error is noted.
                understood = MeasHeader.SensorMask != 0 &&
                             SensorMaskToText(MeasHeader.SensorMask, MeasHeader.ProbeModel, false).size() ==
                                 word.size();
            }
            if (!understood && !LogMode) {
                if (Silent)
                    ErrorsSeen = true;
                else
                    candidate = askRefLine(line);
            }
        }
        NoSensors = MeasHeader.SensorMask == 0;
        // The instrument number is the first run of digits after the word; it needs at least two
        // characters from its first digit on. Example: "STD 1234 AP 1013" gives 1234 and leaves i
        // on the blank before "AP".
        std::size_t k = i;
        while (k < line.size() && !isDigit(line[k]))
            ++k;
        if (k + 1 < line.size()) {
            std::size_t j = k;
            const std::string text = collectNumber(line, j, 10);
            int32_t n = 0;
            if (ReadInteger(text, n))
                candidate = n;
            i = j;
        }
        // A number read from the line overrides the one from the dialog; with neither it is 0.
        MeasHeader.InstrumentNo = candidate;
    } else {
        NoSensors = false;
        const std::string up = platform::upperAscii(line);
        // Searches in this order and takes the first keyword found; with none, options are read
        // from the start of the line.
        std::size_t p = up.find(" AP");
        if (p == std::string::npos)
            p = up.find(" INTEGRATION");
        if (p == std::string::npos)
            p = up.find(" BURST MODE");
        if (p == std::string::npos)
            p = up.find(" M");
        i = p == std::string::npos ? 0 : p;
    }

    // Options.
    while (i < line.size() && (line[i] == ' ' || line[i] == ':'))
        ++i;
    // Without an AP option the pressure stays 760; with one, the value read is multiplied by
    // 0.7500616, so "AP 1013" gives about 759.8, and an unreadable value gives 760.
    AirPressure = 760;
    if (platform::upperAscii(line.substr(i, 2)) == "AP") {
        // Bit 0 of the header flags records that the line carried an air pressure.
        MeasHeader.HeaderFlags |= 1;
        i += 2;
        double v = 0;
        const std::string text = collectNumber(line, i, 10);
        AirPressure = readReal(text, v) ? v * 0.7500616 : 760.0;
        skipBlanks(line, i);
    }
    // -2 means no integration option; "NO" and an unreadable number both give 0, BURST MODE gives
    // -1, otherwise the number read.
    Integration = -2;
    const std::string up12 = platform::upperAscii(line.substr(i, 12));
    if (up12 == "INTEGRATION " || up12 == "INTEGRATION:") {
        i += 12;
        skipBlanks(line, i);
        if (platform::upperAscii(line.substr(i, 2)) == "NO") {
            Integration = 0;
            i += 2;
        } else {
            int32_t n = 0;
            Integration = ReadInteger(collectNumber(line, i, 10), n) ? n : 0;
        }
        skipBlanks(line, i);
    } else if (platform::upperAscii(line.substr(i, 10)) == "BURST MODE") {
        Integration = -1;
        i += 10;
    }
    skipBlanks(line, i);
    // An 'M' option switches to the ring-memory read-out; the number after it is the first
    // measurement number, -1 when unreadable.
    if (i < line.size() && platform::upperAscii(line[i]) == 'M') {
        PrefetchMode = true;
        ++i;
        int32_t n = 0;
        PrefetchFirstNo = ReadInteger(collectNumber(line, i, 10), n) ? n : -1;
    }
    // A ref line is only taken as seen when it left a non-zero sensor mask.
    RefSeen = !NoSensors;
}

int32_t TDownloadSession::askRefLine(const std::string& line)
{
    // XOFF is sent before the dialog and XON after it, so the instrument pauses its output while
    // the user answers.
    send(std::string(1, XoffChar));
    TRefLineAnswer answer;
    if (Host.RefLineDialog)
        Host.RefLineDialog(line, LastMeasNo + 1, answer);
    MeasHeader.SensorMask = answer.ChosenMask;
    UpdateSensorFlags("");
    send(std::string(1, XonChar));
    // An empty or unreadable instrument entry returns 0.
    return StrToIntDefault(answer.EditInst, 0);
}

void TDownloadSession::ParseDateLine(bool IntervalRequired)
{
    const std::string& line = CurrentLine;
    if (IridiumLinkUp && HandshakeOn && Host.CountDumpLine)
        Host.CountDumpLine();

    // -999 marks a series without a time zone; only "GMT" sets 0 below.
    TimeZoneMark = -999;
    if (LogMode)
        DateError = false;
    TMeasRecord& t = SeriesTemplate;
    // The template is zeroed and its interval set to -888 first, so a field the line lacks does
    // not keep the previous series' value.
    t.Year = t.Month = t.Day = t.Hour = t.Min = t.Sec = 0;
    t.Interval = -888;
    const std::size_t len = line.size();

    // Date: three two-digit numbers after the first blank.
    std::size_t blank = line.find(' ');
    std::size_t i = blank == std::string::npos ? len : blank;  // 0-based position of the blank
    // Example: "DATE 24-05-17" has its blank at 4, so year, month and day are read at 5, 8 and 11,
    // skipping one separator each; i then moves to the last digit of the day.
    if (i + 1 < len) {
        int yy, mm, dd;
        if (!twoDigits(line, i + 1, yy) || !twoDigits(line, i + 4, mm) || !twoDigits(line, i + 7, dd)) {
            DateError = true;
        } else {
            t.Year = uint8_t(yy);
            t.Month = uint8_t(mm);
            t.Day = uint8_t(dd);
            i += 8;
        }
    }
    // Time: after the time keyword and its blank.
    while (i < len && std::string("EIMT").find(platform::upperAscii(line[i])) == std::string::npos)
        ++i;
    while (i < len && line[i] != ' ')
        ++i;
    if (i + 1 < len) {
        int hh, nn, ss;
        if (!twoDigits(line, i + 1, hh) || !twoDigits(line, i + 4, nn) || !twoDigits(line, i + 7, ss)) {
            DateError = true;
        } else {
            t.Hour = uint8_t(hh);
            t.Min = uint8_t(nn);
            t.Sec = uint8_t(ss);
            i += 8;
        }
    }
    // Position and GMT.
    while (i < len && std::string("GINTV").find(platform::upperAscii(line[i])) == std::string::npos) {
        // A position is handled inside the scan: nine characters are skipped (keyword and
        // separator), then a tag, latitude, its hemisphere, longitude and its hemisphere are taken
        // as comma-separated fields.
        if (platform::upperAscii(line[i]) == 'P' && platform::upperAscii(line.substr(i, 8)) == "POSITION") {
            std::string rest = i + 9 <= len ? line.substr(i + 9) : std::string();
            std::string piece, value, hemi;
            NextTokenTrim(rest, ',', PositionTag);
            NextTokenTrim(rest, ',', value);
            NextTokenTrim(rest, ',', hemi);
            StartLat = NmeaToDegrees(value, hemi, false);
            NextTokenTrim(rest, ',', value);
            NextTokenTrim(rest, ',', hemi);
            StartLon = NmeaToDegrees(value, hemi, true);
            // Resets i to just after the fields consumed, so scanning resumes behind the position.
            i = len - rest.size();
            continue;
        }
        ++i;
    }
    // i may equal len here; min keeps substr from throwing.
    if (platform::upperAscii(line.substr(std::min(i, len), 3)) == "GMT")
        TimeZoneMark = 0;
    // Interval: the number after the interval keyword and its blank, with the
    // unit letter right behind it.
    while (i < len && std::string("INV").find(platform::upperAscii(line[i])) == std::string::npos)
        ++i;
    while (i < len && line[i] != ' ')
        ++i;
    // The interval number starts at the first numeric character after the keyword's blank and has
    // at most four characters; the character right behind it must be the unit.
    while (i < len && !isNumChar(line[i]))
        ++i;
    std::size_t j = i;
    while (j < len && isNumChar(line[j]) && j - i < 4)
        ++j;
    int32_t interval = 0;
    if (!ReadInteger(line.substr(i, j - i), interval)) {
        DateError = true;
    } else {
        const char unit = j < len ? line[j] : '\0';
        // Example: "10M" gives 600 s and "30S" gives 30; any other unit letter, or none, sets
        // DateError. "9999M" gives 599940, which is too large for int16 and also sets DateError.
        if (unit == 'M' || unit == 'm')
            interval *= 60;
        else if (unit != 'S' && unit != 's')
            DateError = true;
        if (interval > 32767 || interval < -32768)
            DateError = true;  // does not fit the record's interval
        else
            t.Interval = int16_t(interval);
    }

    // Only a line that must carry an interval asks the user, and never in log mode or silent mode;
    // the dialog clears DateError, so such a line still starts a series.
    if (IntervalRequired && DateError && !LogMode && !Silent)
        askDateLine(line);

    // A failed date line leaves a selected interval of 5.
    SelInterval = DateError ? 5 : t.Interval;
    // With IntervalRequired false (ParseHeaderLine) neither DateSeen nor NewSeries is set here, so
    // no series starts.
    DateSeen = IntervalRequired && !DateError;
    NewSeries = DateSeen;
    if (DateSeen) {
        StopTimer();
        if (LogMode) {
            RefSeen = false;
            // In log mode each new date line clears the ref state, so the next ref line is read as
            // a fresh sensor header.
            MeasHeader.SensorMask = 0;
        }
    }
}

void TDownloadSession::askDateLine(const std::string& line)
{
    TMeasRecord& t = SeriesTemplate;
    send(std::string(1, XoffChar));
    // Empty or unreadable entries fall back to year 97, month 1, day 1, time 00:00:00 and interval
    // 5; each field is then forced into its range by modulo or clamp.
    TDateLineAnswer a = DefaultDateLineAnswer();
    if (Host.DateLineDialog)
        Host.DateLineDialog(line, LastMeasNo + 1, a);
    DateError = false;
    t.Year = uint8_t(StrToIntDefault(a.EditYr, 97) % 100);
    t.Month = uint8_t(std::clamp(StrToIntDefault(a.EditMn, 1), 1, 12));
    t.Day = uint8_t(std::clamp(StrToIntDefault(a.EditDa, 1), 1, 31));
    t.Hour = uint8_t(StrToIntDefault(a.EditHr, 0) % 24);
    t.Min = uint8_t(StrToIntDefault(a.EditMi, 0) % 60);
    t.Sec = uint8_t(StrToIntDefault(a.EditSc, 0) % 60);
    int32_t in = StrToIntDefault(a.EditIn, 5);
    if (a.RadioMi)
        in *= 60;
    // A minutes answer is multiplied by 60 before clamping, so a large minute count stops at 32767
    // s.
    t.Interval = int16_t(std::clamp(in, -32768, 32767));
    send(std::string(1, XonChar));
}

double TDownloadSession::NmeaToDegrees(const std::string& Value, const std::string& Hemisphere,
                                       bool Longitude)
{
    const std::size_t dot = Value.find('.');
    // Minutes are taken as the two digits before the dot. Example: "5230.50" has its dot at
    // 1-based 5, so p=2 gives degrees "52" and minutes "30.50"; "01305.2" gives "013" and "05.2".
    const long p = dot == std::string::npos ? -3 : long(dot) + 1 - 3;  // 1-based position - 3
    // No dot, or fewer than three characters before it, yields 0 degrees.
    if (p <= 0)
        return 0;
    return DegMinToDegrees(Value.substr(0, std::size_t(p)), Value.substr(std::size_t(p), 10), Longitude,
                           Hemisphere);
}

void TDownloadSession::ParseHeaderLine(const std::string& Line, TDateTime& StartTime, double& Latitude,
                                       double& Longitude, bool MarkComplete)
{
    // Loads the line into CurrentLine because ParseDateLine reads only that; it is cleared
    // afterwards so the session does not handle it again.
    CurrentLine = Line;
    ParseDateLine(false);
    const TMeasRecord& t = SeriesTemplate;
    TDateTime d = 0, tm = 0;
    // An unset or invalid date or time, such as month 0 from a line without a date, contributes 0
    // instead of failing.
    if (!TryEncodeDate(FullYear(t.Year), t.Month, t.Day, d))
        d = 0;
    if (!TryEncodeTime(t.Hour, t.Min, t.Sec, 0, tm))
        tm = 0;
    StartTime = d + tm;
    Latitude = StartLat;
    Longitude = StartLon;
    CurrentLine.clear();
    // MarkComplete makes the next data line start a series dated from this header.
    if (MarkComplete) {
        NewSeries = true;
        DateSeen = true;
    }
}

void TDownloadSession::GuessLogHeader()
{
    const std::string& line = CurrentLine;
    // Lines that begin with "KV5" or "DATE" are passed over by the guess.
    if (line.rfind("KV5", 0) == 0 || line.rfind("DATE", 0) == 0)
        return;
    std::string letters;
    for (char c : line) {
        // Only letters count, at most 30, so numbers and separators do not disturb the sensor
        // guess.
        if (((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && letters.size() < 30)
            letters += c;
    }
    // The mask is ORed in, so sensors seen on earlier lines of the log stay guessed.
    GuessedMask |= SensorTextToMaskP(letters);
    EditInstr = SensorMaskToText(GuessedMask, 0, false);
    const int64_t now = platform::waiter().nowMs();
    // The interval is guessed once: from the time between a line whose letters begin with 'N' and
    // the line before it, and only while Edit3 is empty.
    if (!letters.empty() && letters[0] == 'N' && LastLogLineTime > 0 && Edit3.empty()) {
        long n = std::lround(double(now - LastLogLineTime) / 1000.0);
        // Example: 12.4 s rounds to 12, then to the nearest 5, giving "10 sec"; 130 s gives "2
        // min"; 2.4 s stays "2 sec".
        if (n > 2)
            n = std::lround(double(n) / 5.0) * 5;
        Edit3 = n <= 50 ? std::to_string(n) + " sec" : std::to_string(n / 60) + " min";
    }
    LastLogLineTime = now;
    changed();
}

// ---- the session's data lines --------------------------------------------

bool TDownloadSession::storeRecordAt(int32_t index)
{
    // Rejects indexes outside the store, including the -1 used before the first record.
    if (index < 0 || index >= MaxMeasCount)
        return false;
    // A position block is provided as well only when a log read-out saves GPS.
    EnsureMeasBlock(index, HasOxygen, LogMode && saveGps());
    return true;
}

void TDownloadSession::ParseDataLine()
{
    if (IridiumLinkUp && HandshakeOn && Host.CountDumpLine)
        Host.CountDumpLine();

    // Tokens before the N token go to the current record; whether it exists is rechecked after N
    // sets a new index.
    bool haveRecord = storeRecordAt(RecordIndex);
    // A line damaged on the way from the instrument is a line with unreadable
    // values: its record keeps its number, its values stay missing, and the
    // end of the read-out asks whether to mask the errors. A text file is
    // read as it stands.
    const bool damaged = !FileImport && (receivedDamaged_ ? *receivedDamaged_ : DataLineDamaged(CurrentLine));
    if (damaged) {
        ErrorsSeen = true;
        ++ErrorCount;
        platform::trace("Download: damaged data line after meas no. " + std::to_string(LastMeasNo));
    }

    ForEachDataToken(CurrentLine, [&](const TDataToken& t) {
        if (StoreFull || SeriesFull)
            return;
        const char tag = t.Tag;
        const char second = t.Second;
        if (tag == 'N') {
            double v = 0;
            int dec = 0;
            if (!ReadDataValue(t.Value, v, dec)) {
                ErrorsSeen = true;
                ++ErrorCount;
                v = 0;
            }
            // Clamping to ±2e9 keeps the int32 conversion in range when the number is unreadable
            // or huge.
            int32_t n = int32_t(std::nearbyint(std::clamp(v, -2e9, 2e9)));
            // A number below 1, or in log mode a number above 999 that repeats the last one, is
            // replaced by the next number.
            if (n < 1 || (LogMode && LastMeasNo > 999 && n == LastMeasNo)) {
                ++LastMeasNo;
                n = LastMeasNo;
            }
            // Sets LastMeasNo to n-1, so the restart passes the check below.
            while (IridiumLinkUp && HandshakeOn && n < LastMeasNo)
                LastMeasNo = n - 1;  // the instrument restarted its numbering
            // Example: last number 100, then 115 after the first record gives 101 with an error;
            // the gap message is added only once while it is still the last entry.
            if (n < LastMeasNo || (RecordIndex > 0 && n > LastMeasNo + 10)) {
                n = LastMeasNo + 1;
                ErrorsSeen = true;
                ++ErrorCount;
                if (!ErrList.LastBeginsWith("Large gap"))
                    ErrList.Add("Large gap in measurement number truncated at meas no.: " +
                                std::to_string(LastMeasNo));
            }
            if (FirstMeasNo == 0 && HighestIndex < 0)
                FirstMeasNo = n;  // the first data line
            int32_t index = n - FirstMeasNo;
            // Example: first number 50 and records up to index 9, then 3 arrives: index becomes 10
            // and FirstMeasNo -7, so 4 follows at 11.
            if (index < 0) {
                // Numbers restarted below the first one: a new run after what
                // was read, never over it.
                index = HighestIndex + 1;
                FirstMeasNo = n - index;
            }
            if (index >= MaxMeasCount) {
                StoreFull = true;
                return;
            }
            if (NewSeries && SeriesCount >= MaxRefCount) {
                SeriesFull = true;
                return;
            }
            // Numbers skipped by an accepted jump get a record whose values
            // are missing, so the repairs at the end see them.
            for (int32_t k = HighestIndex + 1; k < index; ++k) {
                storeRecordAt(k);
                TMeasRecord f = EmptyMeasRecord();
                f.MeasNo = FirstMeasNo + k;
                MeasRec(k) = f;
                if (HasOxygen)
                    OxRec(k).OxSat = float(MissingValue);
                if (HasOptional) {
                    OptStore().SetOpt1(k, MissingValue);
                    OptStore().SetOpt2(k, MissingValue);
                }
            }
            RecordIndex = index;
            haveRecord = storeRecordAt(RecordIndex);
            TMeasRecord& r = MeasRec(RecordIndex);
            if (NewSeries) {
                // A series that starts at or before the first record of a
                // series already read (its numbers came again) takes the
                // place of those series, so the series stay in record order.
                while (SeriesCount > 0 && RefTable[SeriesCount].FirstRec > RecordIndex)
                    --SeriesCount;
                // The series' first record takes the template's date and interval.
                r = SeriesTemplate;
                ++SeriesCount;
                TRefRecord e = DefaultRefRecord();
                e.FirstRec = RecordIndex + 1;
                e.MeasNo = n;
                e.Year = SeriesTemplate.Year;
                e.Month = SeriesTemplate.Month;
                e.Day = SeriesTemplate.Day;
                e.Hour = SeriesTemplate.Hour;
                e.Min = SeriesTemplate.Min;
                e.Sec = SeriesTemplate.Sec;
                e.Interval = SeriesTemplate.Interval;
                e.AirPress = float(AirPressure);
                e.StartLat = e.StartLon = e.EndLat = e.EndLon = -999.0;
                e.Integration = int16_t(Integration);
                e.TimeZone = TimeZoneMark;
                e.SeriesSal = 35.0;
                e.ChartDatum = 0.0;
                RefTable[SeriesCount] = e;
                NewSeries = false;
            }
            // Only the first record after an accepted date line keeps the interval; DateSeen is
            // cleared below.
            if (!DateSeen)
                r.Interval = 0;
            r.MeasNo = n;
            // Values start missing so the tokens that follow fill only those the line carries.
            r.Sal = r.Cond = r.Temp = r.Press = r.SoundVel = MissingValue;
            DateSeen = false;
            if (HasOxygen)
                OxRec(RecordIndex).OxSat = float(MissingValue);
            if (HasOptional) {
                OptStore().SetOpt1(RecordIndex, MissingValue);
                OptStore().SetOpt2(RecordIndex, MissingValue);
            }
            if (LogMode && saveGps()) {
                const auto g = gpsPanel();
                TPosRecord& p = PosRec(RecordIndex);
                // In log mode each record takes the position currently shown in the GPS panel.
                p.Lat = DegMinToDegrees(g->LatDeg, g->LatMin, false, g->LatNS);
                p.Lon = DegMinToDegrees(g->LonDeg, g->LonMin, true, g->LonEW);
            }
            LastMeasNo = n;
            if (RecordIndex > HighestIndex)
                HighestIndex = RecordIndex;
            // The N token handles nothing else; other tokens need a record and an undamaged line.
            return;
        }
        if (!haveRecord || damaged)
            return;

        // Which quantity the token names; unknown tags are ignored.
        enum { None, Sal, Cond, Temp, Press, Sv, Ox, Op, Opt } what = None;
        TSensorMask ch1 = 0, ch2 = 0;
        switch (tag) {
        case 'S': what = Sal; break;
        case 'C': what = Cond; break;
        case 'T': what = Temp; break;
        case 'P': what = Press; break;
        case 'c': what = Sv; break;
        case 'O':
            switch (second) {
            case 'X': if (HasOxygen) what = Ox; break;
            case 'P': if (HasOP) what = Op; break;
            case 'F': ch1 = smFluor1; ch2 = smFluor2; break;
            case 'T': ch1 = smTurb1; ch2 = smTurb2; break;
            case 'p': ch1 = smOptOx1; ch2 = smOptOx2; break;
            case 'S': ch1 = smOS1; ch2 = smOS2; break;
            default: break;
            }
            // An optional-sensor token counts only when the header's mask contains one of its two
            // channels.
            if (ch1 && (MeasHeader.SensorMask & (ch1 | ch2)))
                what = Opt;
            break;
        default:
            break;
        }
        if (what == None)
            return;

        double v = 0;
        int dec = 0;
        if (!ReadDataValue(t.Value, v, dec)) {
            ErrorsSeen = true;
            ++ErrorCount;
            v = 0;
            dec = 0;
        }
        TMeasRecord& r = MeasRec(RecordIndex);
        switch (what) {
        case Sal:
        case Cond:
            if (what == Sal)
                r.Sal = v;
            else
                r.Cond = v;
            // More than two decimals in salinity or conductivity sets ProbeModel 5 when no model
            // is known yet.
            if (dec > 2 && MeasHeader.ProbeModel == 0)
                MeasHeader.ProbeModel = 5;
            break;
        case Temp: r.Temp = v; break;
        case Press: r.Press = v; break;
        case Sv: r.SoundVel = v; break;
        case Ox:
            OxRec(RecordIndex).OxSat = float(v);
            if (v > OxMax)
                OxMax = v;
            break;
        case Op:
            OptStore().SetOpt1(RecordIndex, v);
            if (v > OpMax)
                OpMax = v;
            break;
        case Opt: {
            const TSensorMask m = MeasHeader.SensorMask;
            const bool has1 = (m & ch1) != 0, has2 = (m & ch2) != 0;
            // With both channels present, the first value of the pair goes to Opt1 and the second
            // to Opt2.
            if (has1 && has2) {
                if (!IsMissing(OptStore().GetRawPair(RecordIndex).Opt1))
                    OptStore().SetOpt2(RecordIndex, v);
                else
                    OptStore().SetOpt1(RecordIndex, v);
            } else if (has1) {
                OptStore().SetOpt1(RecordIndex, v);
            } else {
                OptStore().SetOpt2(RecordIndex, v);
            }
            break;
        }
        default:
            break;
        }
    });

    if (!haveRecord || StoreFull || SeriesFull || damaged)
        return;
    TMeasRecord& r = MeasRec(RecordIndex);
    // Only one of the two is derived: salinity from conductivity, or else conductivity from
    // salinity, each with the record's pressure and temperature.
    if (IsMissing(r.Sal) && r.Cond > -100)
        r.Sal = DerivedSalinity(r.Press, r.Cond, r.Temp);
    else if (IsMissing(r.Cond) && r.Sal > -100)
        r.Cond = DerivedConductivity(r.Press, r.Sal, r.Temp);
}

void TDownloadSession::ProcessPrefetch()
{
    const TPrefetchLayout layout = LearnPrefetchLayout(PrefetchLines);
    // Damage is judged on the lines as they came: the repair joins the cut
    // record's two parts, or its head with the next whole record, and such a
    // line is the program's own, whatever its shape. A joined line is
    // damaged when either part came damaged.
    std::vector<bool> damaged;
    damaged.reserve(PrefetchLines.size());
    for (const std::string& l : PrefetchLines)
        damaged.push_back(DataLineDamaged(l));
    const std::size_t collected = PrefetchLines.size();
    // When the repair shortens the list by one, the last line has been merged into the first, so
    // its damage flag is merged into the first and dropped.
    RepairPrefetchCut(PrefetchLines, layout);
    if (PrefetchLines.size() < collected) {
        damaged.front() = damaged.front() || damaged.back();
        damaged.pop_back();
    }
    const TPrefetchStart start = FindPrefetchStart(PrefetchLines, layout, PrefetchFirstNo);

    TMeasRecord& t = SeriesTemplate;
    bool dated = false;
    // When the oldest number in memory is later than the first number, the series start is moved
    // forward by their difference times the interval. Example: numbers 1 and 101 at 60 s give 6000
    // s.
    if (PrefetchFirstNo < start.OldestNo) {
        TDateTime d = 0, tm = 0;
        if (TryEncodeDate(FullYear(t.Year), t.Month, t.Day, d) && TryEncodeTime(t.Hour, t.Min, t.Sec, 0, tm)) {
            // The difference of two 32-bit numbers needs 33 bits.
            const double seconds = double(int64_t(start.OldestNo) - PrefetchFirstNo) * double(t.Interval);
            const TDateTime when = d + tm + seconds / 86400.0;
            int yy, mm, dd, hh, nn, ss, ms;
            DecodeDateTime(when, yy, mm, dd, hh, nn, ss, ms);
            t.Year = uint8_t(yy % 100);
            t.Month = uint8_t(mm);
            t.Day = uint8_t(dd);
            t.Hour = uint8_t(hh);
            t.Min = uint8_t(nn);
            t.Sec = uint8_t(ss);
            dated = true;
        }
    }
    // When the oldest record is the first one, the template gets placeholder date year 0, January
    // 1, 00:00:00; an undecodable date is left as it is.
    if (!dated && !(PrefetchFirstNo < start.OldestNo)) {
        t.Year = 0;
        t.Month = 1;
        t.Day = 1;
        t.Hour = t.Min = t.Sec = 0;
    }

    std::vector<std::string> lines;
    // The lines are moved out, so PrefetchLines is empty while each is handled, and it is cleared
    // again at the end.
    lines.swap(PrefetchLines);
    auto feed = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to && !StoreFull && !SeriesFull; ++i) {
            CurrentLine = lines[i];
            receivedDamaged_ = damaged[i];
            HandleLine();
        }
        // Clearing the override makes later lines be judged by their own text.
        receivedDamaged_.reset();
    };
    // Lines from the oldest record to the end come first, then the ones stored before it in the
    // ring, so records go in order by age.
    feed(start.Index, lines.size());
    feed(0, std::min(start.Index, lines.size()));
    PrefetchLines.clear();
}

} // namespace kvcomm
