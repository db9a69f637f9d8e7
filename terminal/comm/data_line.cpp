#include "terminal/comm/data_line.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/text.h"
#include "terminal/comm/download_repair.h"
#include "terminal/comm/download_session.h"
#include "terminal/data/dump_tracker.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_obj.h"
#include "terminal/data/seawater.h"
#include "terminal/data/series_table.h"

namespace {

bool beginsWithN(const std::string& s) { return !s.empty() && s[0] == 'N'; }

// 1-based position of c in s, 0 when absent (and of its second occurrence).
int pos1(const std::string& s, char c)
{
    const auto p = s.find(c);
    return p == std::string::npos ? 0 : int(p) + 1;
}
int pos2(const std::string& s, char c)
{
    const auto p = s.find(c);
    if (p == std::string::npos)
        return 0;
    const auto q = s.find(c, p + 1);
    return q == std::string::npos ? 0 : int(q) + 1;
}

// Characters from..to (1-based, inclusive) of s; empty when out of range.
std::string chars(const std::string& s, int from, int to)
{
    if (from < 1)
        from = 1;
    if (to > int(s.size()))
        to = int(s.size());
    if (to < from)
        return {};
    return s.substr(std::size_t(from - 1), std::size_t(to - from + 1));
}

std::string formatWidth(double v, int width, int decimals)
{
    char b[64];
    std::snprintf(b, sizeof b, "%*.*f", width, decimals, v);
    return b;
}

// The head of the cut line up to and including the tag at 1-based `tagPos`,
// with the blank after the tag when the line has one there.
std::string headThroughTag(const std::string& last, int tagPos)
{
    std::string head = last.substr(0, std::min<std::size_t>(last.size(), std::size_t(tagPos + 1)));
    if (head.size() == std::size_t(tagPos + 1) && head.back() != ' ')
        head.pop_back();
    return head;
}

} // namespace

bool ReadDataValue(const std::string& Text, double& Value, int& Decimals)
{
    Decimals = 0;
    if (Text.empty() || Text == "023")
        return false;
    const char* b = Text.data();
    const char* e = b + Text.size();
    if (*b == '+') {
        ++b;
        if (b == e || *b == '-' || *b == '+')
            return false;
    }
    double v = 0;
    const auto r = std::from_chars(b, e, v, std::chars_format::fixed);
    if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v))
        return false;
    Value = v;
    const auto dot = Text.find('.');
    if (dot != std::string::npos)
        Decimals = int(Text.size() - dot - 1);
    return true;
}

bool ReadInteger(const std::string& Text, int32_t& Value)
{
    std::size_t i = 0;
    while (i < Text.size() && Text[i] == ' ')
        ++i;
    bool neg = false;
    if (i < Text.size() && (Text[i] == '+' || Text[i] == '-'))
        neg = Text[i++] == '-';
    if (i >= Text.size())
        return false;
    int64_t v = 0;
    for (; i < Text.size(); ++i) {
        if (Text[i] < '0' || Text[i] > '9')
            return false;
        v = v * 10 + (Text[i] - '0');
        if (v > 2147483648LL)
            return false;
    }
    v = neg ? -v : v;
    if (v > 2147483647LL)
        return false;
    Value = int32_t(v);
    return true;
}

int32_t StrToIntDefault(const std::string& Text, int32_t Default)
{
    int32_t v = 0;
    return ReadInteger(Text, v) ? v : Default;
}

// ---- ring memory ---------------------------------------------------------

TPrefetchLayout LearnPrefetchLayout(const std::vector<std::string>& Lines)
{
    TPrefetchLayout L;
    for (std::size_t i = 0; i + 1 < Lines.size(); ++i) {
        const std::string& a = Lines[i];
        const std::string& b = Lines[i + 1];
        if (!beginsWithN(a) || !beginsWithN(b))
            continue;
        const int t = pos1(a, 'T'), p = pos1(a, 'P'), d1 = pos1(a, '.'), d2 = pos2(a, '.');
        if (t == 0 || p == 0 || d1 == 0 || d2 == 0 || a.empty())
            continue;
        if (pos1(b, 'T') != t || pos1(b, 'P') != p || pos1(b, '.') != d1 || pos2(b, '.') != d2 ||
            b.size() != a.size())
            continue;
        L.PosT = t;
        L.PosP = p;
        L.Dot1 = d1;
        L.Dot2 = d2;
        L.LineLen = int(a.size());
        L.AfterPBlank = std::size_t(p) < a.size() && a[std::size_t(p)] == ' ';
        break;
    }
    return L;
}

void RepairPrefetchCut(std::vector<std::string>& Lines, const TPrefetchLayout& L)
{
    if (Lines.size() <= 5)
        return;
    const std::string last = Lines.back();
    std::string& first = Lines.front();
    const std::string joined = last + first;
    const std::size_t n = Lines.size();
    const std::string& beforeLast = Lines[n - 2];
    const std::string& second = Lines[1];
    const bool firstHasT = first.find('T') != std::string::npos;
    const bool lastHasT = last.find('T') != std::string::npos;
    const int lastLen = int(last.size());

    // The mean of a column of the line before the last and the second line.
    auto meanOf = [&](int from, int to, int width, int decimals) -> std::string {
        std::string value = "023";
        if (beginsWithN(beforeLast) || beginsWithN(second)) {
            double a = 0, b = 0;
            int d = 0;
            if (ReadDataValue(platform::trimControls(chars(beforeLast, from, to)), a, d) &&
                ReadDataValue(platform::trimControls(chars(second, from, to)), b, d))
                value = formatWidth((a + b) / 2.0, width, decimals);
        }
        return value;
    };

    if (lastLen == L.LineLen && beginsWithN(last)) {
        if (!beginsWithN(first))
            first = "N" + first;
        return;
    }
    if (int(joined.size()) > L.LineLen) {
        first = joined;
    } else if (!firstHasT && !lastHasT) {
        first = last + "T" + first;
    } else if (!firstHasT && (lastLen == L.Dot1 - 1 || lastLen == L.Dot2 - 1)) {
        first = last + "." + first;
    } else if (!firstHasT && lastLen < L.PosP - 2) {
        // The temperature value is cut.
        const std::string value = meanOf(L.PosT + 1, L.PosP - 1, 6, 3);
        const auto p = first.find('P');
        first = headThroughTag(last, L.PosT) + value + " " + (p == std::string::npos ? std::string() : first.substr(p));
    } else if (!firstHasT) {
        // The cut is at or after the pressure column.
        if (L.PosP == lastLen + 2)
            first = last + " " + first;
        else if (L.PosP == lastLen + 1)
            first = last + "P" + first;
        else if (L.AfterPBlank && lastLen == L.PosP)
            first = last + " " + first;
        else
            first = headThroughTag(last, L.PosP) + meanOf(L.PosP + 1, 1 << 20, 8, 3);
    } else {
        // The cut is inside the number field: the number follows the line
        // before the last or precedes the second. A neighbour that cannot be
        // read, or whose number has no successor (predecessor) in range,
        // gives 0, which the data-line parser replaces by the next number.
        int64_t b = 0;
        if (beginsWithN(beforeLast))
            b = int64_t(StrToIntDefault(platform::trimControls(chars(beforeLast, 2, L.PosT - 1)), -1)) + 1;
        else
            b = int64_t(StrToIntDefault(platform::trimControls(chars(second, 2, L.PosT - 1)), 1)) - 1;
        if (b < INT32_MIN || b > INT32_MAX)
            b = 0;
        std::string num = std::to_string(b);
        const int width = L.PosT - 3;
        if (int(num.size()) < width)
            num.insert(0, std::size_t(width - int(num.size())), ' ');
        first = "N" + num + " " + first.substr(first.find('T'));
    }
    Lines.pop_back();
}

TPrefetchStart FindPrefetchStart(const std::vector<std::string>& Lines, const TPrefetchLayout& L,
                                 int32_t FirstNo)
{
    TPrefetchStart s{Lines.size(), FirstNo};
    bool have = false;
    int32_t prev = 0;
    for (std::size_t i = 0; i < Lines.size(); ++i) {
        if (!beginsWithN(Lines[i]))
            continue;
        int32_t n = 0;
        if (!ReadInteger(platform::trimControls(chars(Lines[i], 2, L.PosT - 1)), n) || n <= 0)
            continue;
        if (have && n < prev) {
            s.Index = i;
            s.OldestNo = n;
            return s;
        }
        prev = n;
        have = true;
    }
    return s;
}

// ---- the session's data lines --------------------------------------------

bool TDownloadSession::storeRecordAt(int32_t index)
{
    if (index < 0 || index >= MaxMeasCount)
        return false;
    EnsureMeasBlock(index, HasOxygen, LogMode && saveGps());
    return true;
}

void TDownloadSession::ParseDataLine()
{
    if (IridiumLinkUp && HandshakeOn && Host.CountDumpLine)
        Host.CountDumpLine();

    bool haveRecord = storeRecordAt(RecordIndex);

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
            int32_t n = int32_t(std::nearbyint(std::clamp(v, -2e9, 2e9)));
            if (n < 1 || (LogMode && LastMeasNo > 999 && n == LastMeasNo)) {
                ++LastMeasNo;
                n = LastMeasNo;
            }
            while (IridiumLinkUp && HandshakeOn && n < LastMeasNo)
                LastMeasNo = n - 1;  // the instrument restarted its numbering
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
            if (!DateSeen)
                r.Interval = 0;
            r.MeasNo = n;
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
                p.Lat = DegMinToDegrees(g->LatDeg, g->LatMin, false, g->LatNS);
                p.Lon = DegMinToDegrees(g->LonDeg, g->LonMin, true, g->LonEW);
            }
            LastMeasNo = n;
            if (RecordIndex > HighestIndex)
                HighestIndex = RecordIndex;
            return;
        }
        if (!haveRecord)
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
            if (has1 && has2) {
                if (OptStore().GetRawPair(RecordIndex).Opt1 > -900.0f)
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

    if (!haveRecord || StoreFull || SeriesFull)
        return;
    TMeasRecord& r = MeasRec(RecordIndex);
    if (r.Sal < -900 && r.Cond > -100)
        r.Sal = DerivedSalinity(r.Press, r.Cond, r.Temp);
    else if (r.Cond < -900 && r.Sal > -100)
        r.Cond = DerivedConductivity(r.Press, r.Sal, r.Temp);
}

void TDownloadSession::ProcessPrefetch()
{
    const TPrefetchLayout layout = LearnPrefetchLayout(PrefetchLines);
    RepairPrefetchCut(PrefetchLines, layout);
    const TPrefetchStart start = FindPrefetchStart(PrefetchLines, layout, PrefetchFirstNo);

    TMeasRecord& t = SeriesTemplate;
    bool dated = false;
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
    if (!dated && !(PrefetchFirstNo < start.OldestNo)) {
        t.Year = 0;
        t.Month = 1;
        t.Day = 1;
        t.Hour = t.Min = t.Sec = 0;
    }

    std::vector<std::string> lines;
    lines.swap(PrefetchLines);
    auto feed = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to && !StoreFull && !SeriesFull; ++i) {
            CurrentLine = lines[i];
            HandleLine();
        }
    };
    feed(start.Index, lines.size());
    feed(0, std::min(start.Index, lines.size()));
    PrefetchLines.clear();
}
