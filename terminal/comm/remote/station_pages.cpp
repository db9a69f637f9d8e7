// The station pages and data files of the remote read-out: the Q61 and KTR9
// page parsers, the KTR9 profile scan and the reload of a station's files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <stdexcept>

#include "platform/lines.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "terminal/comm/remote/page_lines.h"
#include "terminal/comm/remote/station_text.h"
#include "terminal/comm/remote/tcp_auto_read.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/safe_file.h"

using namespace kvdata;

namespace kvcomm {

using namespace remote;

namespace {

// The text after the first case-insensitive occurrence of Marker, trimmed;
// false when Marker does not occur.
bool restAfter(const std::string& Marker, const std::string& s, std::string& rest)
{
    const int32_t p = PosAfterText(Marker, s);
    if (p == 0)
        return false;
    rest = platform::trimControls(s.substr(std::size_t(p - 1)));
    return true;
}

// Appends the bytes to the file, creating it when it is missing: all of them
// or nothing. A write that fails partway (a full disk) is undone, so the file
// is left exactly as it was and a file this append created is gone again;
// the bytes count as written only once the disk has confirmed them.
bool appendWhole(const std::string& path, const std::string& bytes, std::string& why)
{
    bool created = false;
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        created = fd >= 0;
    }
    if (fd < 0) {
        why = ErrnoText(errno);
        return false;
    }
    // Back to the file as it was: the next read writes these lines again.
    const auto takeBack = [&](off_t size, bool open) {
        const bool back = created ? ::unlink(path.c_str()) == 0
                                  : (open ? ::ftruncate(fd, size) : ::truncate(path.c_str(), size)) == 0;
        if (!back)
            why += "; what was written of it could not be taken back (" + ErrnoText(errno) + ")";
    };
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        why = ErrnoText(errno);
        if (created)
            takeBack(0, true);
        ::close(fd);
        return false;
    }
    const off_t before = st.st_size;
    int err = 0;
    std::size_t done = 0;
    while (done < bytes.size() && err == 0) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += std::size_t(n);
        else if (n == 0)
            err = ENOSPC;
        else if (errno != EINTR)
            err = errno;
    }
    if (err == 0 && ::fdatasync(fd) != 0)
        err = errno;
    if (err != 0) {
        why = ErrnoText(err);
        takeBack(before, true);
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        why = ErrnoText(errno);  // the close reported what the writes did not
        takeBack(before, false);
        return false;
    }
    return true;
}

// Time of day from characters 1-2, 4-5 and 7-8 (a missing number is 0).
bool clockTime(const std::string& s, TDateTime& t)
{
    return TryEncodeTime(NumberAt(s, 1, 2, 0), NumberAt(s, 4, 2, 0), NumberAt(s, 7, 2, 0), 0, t);
}

// Date from characters 17-20 (year, missing 0), 14-15 (month) and 11-12 (day),
// a missing month or day being 1.
bool clockDate(const std::string& s, TDateTime& d)
{
    return TryEncodeDate(NumberAt(s, 17, 4, 0), NumberAt(s, 14, 2, 1), NumberAt(s, 11, 2, 1), d);
}

TDateTime timeOfDay(TDateTime t)
{
    return t - std::floor(t);
}

std::string q61DataFile(const TCPlogStnArrRec& S, int page)
{
    return IncludeTrailingPathDelimiter(S.StnFolder) + S.StnPrefix + "_" + S.FileStamp + "_" + kQ61PageNames[page] +
           ".txt";
}

} // namespace

// ---- Q61 pages -------------------------------------------------------------------

int32_t TQrTCPread::ParseQ61Page(TDateTime& Span)
{
    Span = 0;
    FPageNotWritten = false;
    std::string reply;
    reply.swap(Reply);
    if (!ValidCurrent())
        return rsError;
    TCPlogStnArrRec& S = Stations[Current];
    const int page = S.PageStep;
    if (page < 0 || page > 3)
        return rsError;
    const auto lines = platform::splitLines(reply);
    const std::string first = lines.empty() ? std::string() : lines.front();
    if (first.find(" 401 ") != std::string::npos)
        return rsAuthErr;
    if (first.find(" 200 ") == std::string::npos)
        return rsError;
    const std::size_t body = BodyStart(lines);
    if (body >= lines.size() || !CleanLine(lines[body]).starts_with("#"))
        return rsNoData;

    const std::string path = q61DataFile(S, page);
    const TDateTime now = Now();
    const std::vector<TPageLine> read = ReadPageLines(lines, body, now);

    std::string out;
    if (!FileExists(path)) {
        // A new file starts with the page's comment lines.
        for (std::size_t i = body; i < lines.size(); ++i) {
            const std::string& s = read[i].Text;
            if (BeginsWithDigit(s))
                break;
            if (s.starts_with("#"))
                out += s + "\r\n";
        }
    }
    // Upwards from the last line: the page lists the newest line first, so the
    // lines are written oldest first, each once: a line is written when its
    // time is after the page's key, and its time becomes the key. A line left
    // out (its stamp is no time, or lies too far ahead) is passed over and
    // gives no values; when it is the page's newest line, the page has no
    // newest values and its result is "Error".
    std::string key = S.PageKeys[page];
    std::size_t newest = lines.size(), oldest = lines.size();
    int32_t leftOut = 0;
    std::string firstLeftOut;
    for (std::size_t i = lines.size(); i-- > body;) {
        const TPageLine& l = read[i];
        const std::string& s = l.Text;
        if (l.Kind == TPageLine::Comment) {
            const auto comma = s.find(',');
            if (s.ends_with(" V") && comma != std::string::npos && comma < s.size() - 2) {
                double v;
                if (ReadStationNumber(platform::trimControls(s.substr(comma + 1, s.size() - 2 - comma - 1)), v))
                    S.Voltage = v;
            }
            if (page == 0 && s.starts_with("#Date")) {
                // A newest line left out gives no values.
                if (i + 1 < lines.size() && !read[i + 1].LeftOut.empty())
                    continue;
                const std::string values = i + 1 < lines.size() ? read[i + 1].Text : std::string();
                const bool reference = S.StnRelation == kReference;
                int32_t col = FindColumn("Turb", s);
                if (col > 0) {
                    S.HiT = S.LoT = ColumnValue(values, col);
                    if (reference)
                        RefT = S.HiT;
                }
                col = FindColumn("Fluor", s);
                if (col > 0) {
                    S.HiF = S.LoF = ColumnValue(values, col);
                    if (reference)
                        RefF = S.HiF;
                }
                col = FindColumn("Oxyge", s);
                if (col > 0) {
                    S.HiO2 = S.LoO2 = ColumnValue(values, col);
                    if (reference)
                        RefO2 = S.HiO2;
                }
            }
            continue;
        }
        if (!l.LeftOut.empty()) {
            if (leftOut++ == 0)
                firstLeftOut = "\"" + s.substr(0, 80) + "\": " + l.LeftOut;
            continue;
        }
        if (!l.Kept())
            continue;
        if (oldest == lines.size())
            oldest = i;
        newest = i;
        if (l.Key > key) {
            out += s + "\r\n";
            key = l.Key;
        }
    }
    // The key moves on only with the lines written.
    std::string why;
    if (!appendWhole(path, out, why)) {
        platform::trace("Station " + S.StnName + ": the data file " + path + " could not be written (" + why +
                        "); nothing was added to it.");
        FPageNotWritten = true;
        return rsError;
    }
    S.PageKeys[page] = key;

    if (newest < lines.size()) {
        const TDateTime a = read[oldest].Time, b = read[newest].Time;
        if (now - a < 300 && now - b < 300 && a < b)
            Span = b - a;
    }
    if (leftOut > 0) {
        const std::size_t top = NewestPageLine(read, body);
        const bool newestLeftOut = top < lines.size() && !read[top].LeftOut.empty();
        platform::trace("Station " + S.StnName + ": " + std::to_string(leftOut) + " line" +
                        (leftOut == 1 ? "" : "s") + " of the " + kQ61PageNames[page] + " page " +
                        (leftOut == 1 ? "was" : "were") + " left out (" + firstLeftOut + ")" +
                        (newestLeftOut ? "; the page's newest line is among them, so it gives no values" : ""));
        if (newestLeftOut)
            return rsError;
    }
    return rsOK;
}

// ---- KTR9 pages ------------------------------------------------------------------

int32_t TQrTCPread::ParseKtr9Page()
{
    std::string reply;
    reply.swap(Reply);
    if (!ValidCurrent())
        return rsError;
    TCPlogStnArrRec& S = Stations[Current];
    const TDateTime now = Now();
    const auto lines = platform::splitLines(reply);
    const std::string first = lines.empty() ? std::string() : lines.front();
    if (first.find(" 401 ") != std::string::npos)
        return rsAuthErr;
    if (first.find(" 200 ") == std::string::npos) {
        // No clock page: go on with the status; no status page: fetch the dump.
        if (S.PageStep == 0) {
            S.PageStep = 1;
            S.ClockOffset = 0;
            return rsOK;
        }
        if (S.PageStep == 1) {
            S.PageStep = 2;
            S.ProfileNo = S.StnLastProfile + 1;
            return rsOK;
        }
        return rsError;
    }
    const std::size_t body = BodyStart(lines);
    if (body >= lines.size())
        return rsNoData;

    int32_t result = rsError;
    if (S.PageStep == 0) {
        S.PageStep = 1;
        S.ClockOffset = 0;
        for (std::size_t i = body; i < lines.size(); ++i) {
            const std::string s = platform::lowerAscii(CleanLine(lines[i]));
            if (s.size() < 20)
                continue;
            TDateTime t, d;
            if (!clockTime(s, t) || !clockDate(s, d)) {
                result = rsError;
                continue;
            }
            double offset = now - (d + t);
            if (std::fabs(offset) > 2)
                offset = 0;
            S.ClockOffset = offset;
            if (d > 0) {
                result = rsOK;
                break;
            }
            result = rsError;
        }
        return result;
    }

    if (S.PageStep == 1) {
        int32_t P = 0;
        TDateTime runTime = 0, runDate = 0;
        for (std::size_t i = body; i < lines.size(); ++i) {
            const std::string s = platform::lowerAscii(CleanLine(lines[i]));
            std::string rest;
            if (restAfter("profile no:", s, rest)) {
                P = StrToIntDefault(rest, 0);
                S.ProfileNo = P;
            } else if (restAfter("next run is:", s, rest) || restAfter("next run:", s, rest)) {
                if (!clockTime(rest, runTime))
                    runTime = 0;
                if (rest.size() > 19) {
                    TDateTime d;
                    runDate = clockDate(rest, d) ? d : -1;
                }
            }
        }
        if (S.StnLastProfile != P) {
            S.PageStep = 2;  // a new profile waits: fetch the dump
            return rsRead;
        }
        S.PageStep = 2147483647;  // nothing new: the read ends
        TDateTime next;
        if (runDate > 0) {
            next = runDate + runTime;
        } else {
            next = std::floor(now) + runTime;
            if (timeOfDay(now) > runTime + MinutesToDays(2.0 * S.StnReportedInterval))
                next += 1;
        }
        next += MinutesToDays(S.StnReportedInterval);
        if (S.ClockOffset > -10)
            next += S.ClockOffset;
        S.StnNextRead = TruncToMinute(std::max(next, now + MinutesToDays(5)));
        return rsWaitSamp;
    }

    // The dump of the latest profile.
    try {
        if (S.StnInterval < 0) {
            for (std::size_t i = body; i < lines.size(); ++i) {
                const std::string s = CleanLine(lines[i]);
                if (!s.starts_with("#"))
                    break;
                const std::string l = platform::lowerAscii(s);
                if (!l.starts_with("#time-int:"))
                    continue;
                int32_t I = 0;
                std::string rest;
                if (restAfter("time-int:", l, rest)) {
                    std::size_t k = 0;
                    // A run of digits too long for a number of minutes stays at the largest.
                    for (; k < rest.size() && std::isdigit(static_cast<unsigned char>(rest[k])); ++k) {
                        const int32_t d = rest[k] - '0';
                        I = I > (INT32_MAX - d) / 10 ? INT32_MAX : I * 10 + d;
                    }
                }
                const auto timeAfter = [&](const char* marker, TDateTime& t) {
                    std::string r;
                    if (!restAfter(marker, l, r))
                        return false;
                    return clockTime(platform::trimControls(r.substr(0, 12)), t);
                };
                TDateTime start = 0, finish = 0;
                const bool haveStart = timeAfter("start:", start);
                const bool haveFinish = timeAfter("finish:", finish);
                int32_t dur = 0;
                if (haveStart && haveFinish) {
                    if (start > finish)
                        finish += 1;
                    dur = RoundHalfEven((finish - start) * 1440);
                }
                if (haveStart) {
                    TDateTime next = std::floor(now) + start;
                    if (timeOfDay(now) < start)
                        next -= 1;
                    next += MinutesToDays(std::max(I, 10));
                    if (dur > 0 && 2 * dur < I) {
                        dur = RoundHalfEven(dur * 1.2) + 1;
                        next += MinutesToDays(dur);
                    }
                    if (S.ClockOffset > -10)
                        next += S.ClockOffset;
                    S.StnNextRead = TruncToMinute(std::max(next, now + MinutesToDays(5)));
                    S.StnReportedInterval = dur;
                }
                break;
            }
        }
        // The profile file; the profile counts as stored only once it is written.
        const std::string path =
            IncludeTrailingPathDelimiter(S.StnFolder) + S.StnPrefix + "_" + FormatStamp(now, "yyyymmdd_hhnnss") + ".txt";
        std::string text = "#Profile: " + std::to_string(S.ProfileNo) + "\r\n";
        for (std::size_t i = body; i < lines.size(); ++i)
            text += CleanLine(lines[i]) + "\r\n";
        if (!WriteFileSafely(path, text.data(), text.size()))
            return rsError;
        S.StnLastProfile = S.ProfileNo;
        ScanProfileFile(Current, path);
        S.PageStep += 1;
        return rsOK;
    } catch (const std::exception&) {
        return rsError;
    }
}

// ---- KTR9 profile files ----------------------------------------------------------

void TQrTCPread::ScanProfileFile(int32_t Index, const std::string& Path)
{
    if (Index < 0 || Index >= static_cast<int32_t>(Stations.size()) || !Alerts.AnyAbsoluteRule() ||
        !FileExists(Path))
        return;
    TCPlogStnArrRec& S = Stations[Index];
    S.HiF = S.HiT = S.HiO2 = -1e100;
    S.LoF = S.LoT = S.LoO2 = 1e100;
    S.ProfileNo = 0;
    std::string bytes;
    if (!ReadWholeFile(Path, bytes, std::size_t(1) << 30))
        return;
    int32_t colP = 0, colOT = 0, colOF = 0, colOX = 0;
    const bool wantT = Alerts.ActiveMaxT || Alerts.ActiveMinT;
    const bool wantF = Alerts.ActiveMaxF || Alerts.ActiveMinF;
    const bool wantO2 = Alerts.ActiveMaxO2 || Alerts.ActiveMinO2;
    // A missing value is neither a minimum nor a maximum.
    const auto take = [](const std::string& line, int32_t& col, const char* code, int32_t skip, double& lo,
                         double& hi) {
        if (col == 0)
            col = CountFieldsBefore(code, line, " ");
        const double v = FieldValue(line, col, skip);
        if (!IsMissing(v)) {
            lo = std::min(v, lo);
            hi = std::max(v, hi);
        }
    };
    for (const std::string& line : platform::splitLines(bytes)) {
        std::string rest;
        if (S.ProfileNo == 0 && (restAfter("#profile:", line, rest) || restAfter("profile no:", line, rest) ||
                                 restAfter("profileno:", line, rest)))
            S.ProfileNo = StrToIntDefault(rest, 0);
        // A line holding a NUL byte was damaged on its way: its fields may
        // have run together, so that a column gives another field's value.
        if (!line.starts_with("N") || line.find('\0') != std::string::npos)
            continue;
        if (colP == 0)
            colP = CountFieldsBefore(" P", line, " ");
        if (colP == 0)
            continue;
        const double p = FieldValue(line, colP, 1);
        if (p < Alerts.MinDepth || (!MaxDepthIsAll(Alerts.MaxDepth) && p > Alerts.MaxDepth))
            continue;
        if (wantT)
            take(line, colOT, " OT", 2, S.LoT, S.HiT);
        if (wantF)
            take(line, colOF, " OF", 2, S.LoF, S.HiF);
        if (wantO2)
            take(line, colOX, " OX", 2, S.LoO2, S.HiO2);
    }
}

// ---- reload of a station's files -------------------------------------------------

std::string TQrTCPread::DailyFileKey(const TCPlogStnArrRec& S, TDateTime now) const
{
    for (const TDateTime day : {std::floor(now), std::floor(now) - 1}) {
        TCPlogStnArrRec probe;
        probe.StnFolder = S.StnFolder;
        probe.StnPrefix = S.StnPrefix;
        probe.FileStamp = FormatStamp(day, "yyyymmdd");
        std::string bytes;
        if (!ReadWholeFile(q61DataFile(probe, 0), bytes, std::size_t(1) << 30))
            continue;
        const auto lines = platform::splitLines(bytes);
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            const std::string s = CleanLine(*it);
            std::string key;
            if (BeginsWithDigit(s) && ReadLineKey(s, key))
                return key;
        }
    }
    return {};
}

bool TQrTCPread::ReloadStationData(int32_t Index)
{
    if (Index < 0 || Index >= static_cast<int32_t>(Stations.size()))
        return true;
    TCPlogStnArrRec& S = Stations[Index];
    const TDateTime now = Now();
    const TDateTime today = std::floor(now);
    std::vector<std::string> L;
    if (S.StnType == kTypeKtr9) {
        S.RecentFiles.clear();
        // The station's folder (over FTP one per month) holds every earlier
        // profile: each is read once for all the days.
        std::map<std::string, remote::TFolderNames> folders;
        const auto collect = [&](const std::string& folder, const std::string& mask) {
            auto f = folders.find(folder);
            if (f == folders.end())
                f = folders.emplace(folder, remote::TFolderNames(folder)).first;
            f->second.Collect(mask, L);
        };
        for (int d = 0; d <= 100 && L.size() < 101; ++d) {
            const TDateTime day = today - d;
            if (S.StnUseFtp == 1)
                collect(IncludeTrailingPathDelimiter(S.StnFolder) + S.StnPrefix + "/" + FormatStamp(day, "yyyymm") + "/",
                        FormatStamp(day, "yymmdd") + "*.txt");
            else
                collect(IncludeTrailingPathDelimiter(S.StnFolder), S.StnPrefix + FormatStamp(day, "_yyyymmdd") + "*.txt");
        }
        if (L.size() > 100)
            L.erase(L.begin(), L.end() - 100);
        S.RecentFiles.assign(L.rbegin(), L.rend());
        return true;
    }
    if (S.StnUseFtp != 1)
        return true;
    // A Q61 station read over FTP: yesterday's and today's harvested files are
    // merged into the daily data file.
    const int32_t keepCurrent = Current;
    const int32_t keepStep = S.PageStep;
    Current = Index;
    S.PageStep = 0;
    if (S.PageKeys[0].empty())
        S.PageKeys[0] = DailyFileKey(S, now);  // after a start: nothing is stored twice
    S.FileStamp = FormatStamp(now, "yyyymmdd");
    for (const TDateTime day : {today - 1, today})
        CollectFiles(IncludeTrailingPathDelimiter(S.StnFolder) + S.StnPrefix + "/ctd/" + FormatStamp(day, "yyyymm") + "/",
                     FormatStamp(day, "yyyymmdd") + "*.txt", L);
    if (L.size() > 100)
        L.erase(L.begin(), L.end() - 100);
    // A file that is no data page adds nothing; one whose lines could not be
    // written leaves the daily file as it was, and its lines wait for the
    // next read (MergePending). Lines whose stamps are no time (or lie too
    // far ahead) are left out; the newest file's newest line left out gives
    // the station no values, and the merge says so until a later file comes.
    bool written = true, newestRead = true;
    for (std::size_t k = 0; k < L.size(); ++k) {
        Reply = LoadTextAsReply(L[k]);
        TDateTime span;
        if (ParseQ61Page(span) == rsError) {
            if (FPageNotWritten)
                written = false;
            else if (k + 1 == L.size())
                newestRead = false;
        }
    }
    S.PageStep = keepStep;
    Current = keepCurrent;
    S.MergePending = !written;
    return written && newestRead;
}

} // namespace kvcomm
