#include "terminal/comm/download_session.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>

#include <unistd.h>

#include "platform/clock.h"
#include "platform/prompt.h"
#include "platform/trace.h"
#include "terminal/comm/data_line.h"
#include "terminal/comm/disk_refresh_guard.h"
#include "terminal/comm/download_repair.h"
#include "terminal/comm/qr_obj_comm.h"
#include "terminal/data/dump_tracker.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_obj.h"
#include "terminal/data/series_table.h"

double OxMax = 0;
double OpMax = 0;

const char* const DownloadStoreFullText =
    "The measurement store is full: the read-out stopped after 100000 measurements.\r\n"
    "The measurements read so far are kept.";
const char* const HttpDumpFailedText = "The instrument's web server did not give the dump: ";
const char* const RawLogKeptText =
    "The received lines were not saved as a measurement set.\r\nThey are kept in ";
const char* const NoSetNameText =
    "The read-out was not saved: no name was given for the measurement set.";
const char* const DownloadSeriesFullText =
    "The series table is full: the read-out stopped after 1000 series.\r\n"
    "The measurements read so far are kept.";

namespace {

std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

char upperChar(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool isNumChar(char c) { return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The characters of {+ - . 0-9} from position i (0-based) on, after blanks,
// at most `max`; i moves past them.
std::string collectNumber(const std::string& s, std::size_t& i, std::size_t max)
{
    while (i < s.size() && s[i] == ' ')
        ++i;
    const std::size_t start = i;
    while (i < s.size() && isNumChar(s[i]) && i - start < max)
        ++i;
    return s.substr(start, i - start);
}

void skipBlanks(const std::string& s, std::size_t& i)
{
    while (i < s.size() && s[i] == ' ')
        ++i;
}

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
    if (p + 2 > s.size())
        return false;
    int32_t n = 0;
    if (!ReadInteger(s.substr(p, 2), n))
        return false;
    v = n;
    return true;
}

std::string twoDigitText(int v)
{
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

void localNow(int& yy, int& mm, int& dd, int& hh, int& nn, int& ss)
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    yy = (tm.tm_year + 1900) % 100;
    mm = tm.tm_mon + 1;
    dd = tm.tm_mday;
    hh = tm.tm_hour;
    nn = tm.tm_min;
    ss = tm.tm_sec;
}

} // namespace

TDateLineAnswer DefaultDateLineAnswer()
{
    int yy, mm, dd, hh, nn, ss;
    localNow(yy, mm, dd, hh, nn, ss);
    TDateLineAnswer a;
    a.EditYr = std::to_string(yy);
    a.EditMn = std::to_string(mm);
    a.EditDa = std::to_string(dd);
    a.EditHr = std::to_string(hh);
    a.EditMi = std::to_string(nn);
    a.EditSc = std::to_string(ss);
    a.EditIn = "5";
    a.RadioMi = false;
    return a;
}

double DegMinToDegrees(const std::string& Degrees, const std::string& Minutes, bool Longitude,
                       const std::string& Hemisphere)
{
    const double deg = Degrees.empty() ? 0.0 : double(StrToIntDefault(Degrees, -999));
    double min = 0.0;
    if (!Minutes.empty() && !TryStrToFloat(LocalizeDecimalSeparator(Minutes), min))
        min = -99999.0;
    double v = deg + min / 60.0;
    const char h = Hemisphere.empty() ? ' ' : upperChar(Hemisphere[0]);
    if ((!Longitude && h == 'S') || (Longitude && h == 'W'))
        v = -v;
    const double limit = Longitude ? 180.0 : 90.0;
    if (v < -limit || v > limit)
        return -99999.0;
    return v;
}

// ---- creation ------------------------------------------------------------

TDownloadSession::TDownloadSession()
{
    Reading = false;
    SaveToFile = true;
    Silent = false;
    Idle = true;
    Restarting = false;
    Paused = false;
    PrefetchMode = false;
    // The S01 sentence carries the GPS panel's position while positions are
    // used and saved.
    Sonar.Position = [this](TSonarPosition& pos) {
        const auto p = gpsPanel();
        if (!p || !p->SaveGps)
            return false;
        pos.Latitude = DegMinToDegrees(p->LatDeg, p->LatMin, false, p->LatNS);
        pos.Longitude = DegMinToDegrees(p->LonDeg, p->LonMin, true, p->LonEW);
        return true;
    };
}

TDownloadSession::~TDownloadSession() { GuardForgetDownload(this); }

void TDownloadSession::changed()
{
    if (Host.Changed)
        Host.Changed();
}

void TDownloadSession::send(const std::string& text)
{
    if (Link)
        Link->WriteText(text);
}

std::optional<TGpsPanel> TDownloadSession::gpsPanel() const
{
    if (!UseGpsPos || !Host.GpsPanel)
        return std::nullopt;
    return Host.GpsPanel();
}

bool TDownloadSession::saveGps() const
{
    const auto p = gpsPanel();
    return p && p->SaveGps;
}

void TDownloadSession::armTimer(int ms)
{
    timerOn_ = true;
    timerDeadline_ = platform::waiter().nowMs() + ms;
}

void TDownloadSession::StopTimer() { timerOn_ = false; }

// ---- opening and closing -------------------------------------------------

void TDownloadSession::FormShow()
{
    platform::trace("FormShow: download " + std::string(LogMode ? "log" : "read-out"));
    PrefetchMode = false;
    PrefetchLines.clear();
    RawLogName.clear();
    Caption.clear();
    PrefetchFirstNo = -1;
    GuessedMask = 0;
    Saved = false;
    ModalResult = mrNone;
    StopTimer();

    if (LogMode) {
        CancelEnabled = false;
        Page = TDownloadPage::Ekstra;
        RecordsLoaded = SetShown = SelectionValid = false;
        SelSeries = 1;
        MgraphVisible = true;
        int yy, mm, dd, hh, nn, ss;
        localNow(yy, mm, dd, hh, nn, ss);
        Edit3.clear();
        Edit4 = twoDigitText(yy) + "-" + twoDigitText(mm) + "-" + twoDigitText(dd);
        Edit5 = twoDigitText(hh) + "-" + twoDigitText(nn) + "-" + twoDigitText(ss);
        LastLogLineTime = 0;
    } else {
        Page = TDownloadPage::Default;
        MgraphVisible = false;
    }

    LabelAction = "Waiting for start";
    LabelRead.clear();
    LastMeasNo = RecordIndex = FirstMeasNo = 0;
    HighestIndex = -1;
    OxMax = 0;
    OpMax = 0;
    ErrorsSeen = false;
    ErrorCount = 0;
    DateError = false;
    RecordsLoaded = SetShown = SelectionValid = false;
    RefTableLoaded = false;
    DateSeen = RefSeen = false;
    NoSensors = true;
    NewSeries = false;
    EndSeen = NoData = false;
    StoreFull = SeriesFull = false;
    LineState = lsWaitHeader;
    CurrentLine.clear();
    lineCut_ = false;
    SkipHttpHeader = false;

    MeasHeader = NewMeasFileHeader();
    MeasHeader.FileType = CurrentFileType;
    MeasHeader.OrigFileType = CurrentFileType;

    Reading = true;

    FreeMeasStore();
    MeasCount = 0;
    DownloadPositions = TDownloadPositions{};
    AirPressure = 760;
    Integration = 0;
    SeriesCount = 0;
    UpdateSensorFlags("");
    EnsureMeasBlock(0, HasOxygen, false);
    TMeasRecord r{};
    r.Year = NoTimeYear;
    MeasRec(0) = r;

    if (!LogMode && !FileImport && !Lx350Mode) {
        if (Link && Link->UseIP() && Link->UseHTTP) {
            Link->HttpGet("dump.htm");
            SkipHttpHeader = true;
            httpStatusSeen_ = false;
        } else {
            SkipHttpHeader = false;
            send(std::string(1, DumpCommandChar));
            armTimer(DumpStartTimeoutMs);
        }
    } else if (!LogMode && Lx350Mode) {
        // The communication unit is asked as any instrument, without restarts.
        send(std::string(1, DumpCommandChar));
    }
    changed();
}

void TDownloadSession::FormClose()
{
    StopTimer();
    if (Lx350.Open())
        Lx350.Abandon([this](const std::string& l) {
            if (Host.TerminalLine)
                Host.TerminalLine(l);
        });
    Lx350Mode = false;
    CancelEnabled = true;
    const bool silent = Silent;
    Silent = false;
    KeepUnsaved = false;
    if (!RawLogName.empty()) {
        if (Saved) {
            DeleteRawLog();
        } else if (::access(RawLogName.c_str(), F_OK) == 0) {
            // A live log that was not saved is the only copy of what came in.
            platform::trace("Raw log kept: " + RawLogName);
            if (!silent)
                platform::inform(RawLogKeptText + RawLogName);
        }
    }
    RawLogName.clear();
    PrefetchLines.clear();
}

void TDownloadSession::DeleteRawLog()
{
    if (!RawLogName.empty())
        ::unlink(RawLogName.c_str());
}

void TDownloadSession::appendRawLog(const std::string& line)
{
    std::ofstream f(RawLogName, std::ios::binary | std::ios::app);
    if (f)
        f << line << "\r\n";
}

// ---- characters ----------------------------------------------------------

void TDownloadSession::ReceiveChar(char Ch)
{
    if (!Idle || Paused || !Reading)
        return;
    Idle = false;
    struct Restore {
        bool& idle;
        ~Restore() { idle = true; }
    } restore{Idle};

    if (Ch == '\n' || Ch == '\r') {
        if (Link && Link->UseIP() && Link->UseHTTP)
            CurrentLine = TQrObjComm::StripTags(CurrentLine);
        if (!CurrentLine.empty()) {
            if (!RawLogName.empty())
                appendRawLog(CurrentLine);
            if (SkipHttpHeader && !httpStatusSeen_) {
                // The status line: an error page is no dump.
                httpStatusSeen_ = true;
                if (HttpStatusCode(CurrentLine) >= 400) {
                    StopTimer();
                    EndSeen = true;
                    Reading = false;
                    if (!Silent)
                        platform::showError(HttpDumpFailedText + CurrentLine);
                    ModalResult = mrCancel;
                    CurrentLine.clear();
                    return;
                }
            }
            if (!SkipHttpHeader) {
                if (Lx350Mode) {
                    HandleLx350Line(CurrentLine);
                } else if (GuardLineFilter(*this)) {
                    HandleLine();
                }
            }
        } else if (Ch == '\r') {
            SkipHttpHeader = false;  // the end of the HTTP response header
        }
        CurrentLine.clear();
        lineCut_ = false;
        return;
    }
    AppendReceived(CurrentLine, std::string_view(&Ch, 1), lineCut_, "Download line", MaxDownloadLineLength);
}

// ---- timer and restart ---------------------------------------------------

void TDownloadSession::Timer1Timer()
{
    if (!timerOn_ || Restarting || EndSeen)
        return;
    if (platform::waiter().nowMs() >= timerDeadline_) {
        StopTimer();
        RestartInstrument();
    }
}

void TDownloadSession::RestartInstrument()
{
    Restarting = true;
    LabelAction = "Starting instrument";
    changed();
    Reading = false;
    bool aborted = false;
    if (Host.WakeToMenu)
        Host.WakeToMenu(20, true);
    // Cancel during the wake-up ends the read-out (and sets EndSeen).
    aborted = EndSeen;
    if (Link)
        Link->PurgeInput();
    if (!aborted) {
        Reading = true;
        armTimer(RestartTimeoutMs);
        send(std::string(1, DumpCommandChar));
        LabelAction = "Waiting for start";
        changed();
    }
    Restarting = false;
}

std::string LinkLostText(const std::string& failure, int32_t recordsKept)
{
    std::string text = "The link to the instrument was lost during the read-out";
    text += failure.empty() ? "." : " (" + failure + ").";
    if (recordsKept <= 0)
        return text + "\r\nNo measurement arrived.";
    return text + "\r\nThe " + std::to_string(recordsKept) +
           (recordsKept == 1 ? " measurement that arrived whole is kept" : " measurements that arrived whole are kept") +
           "; the rest of the memory was not read.";
}

void TDownloadSession::CheckLink()
{
    if (!Link || !Reading || !Idle || Restarting || FileImport || Lx350Mode)
        return;
    if (LineState != lsHeader && LineState != lsData)
        return;
    // A web server closes its end after every page.
    if (Link->UseIP() && Link->UseHTTP)
        return;
    if (Link->FIsOpen())
        return;
    const int32_t kept = HighestIndex >= 0 ? HighestIndex + 1 : 0;
    platform::trace("Download: link lost with " + std::to_string(kept) + " records");
    CurrentLine.clear();  // a line cut off by the loss is no record
    lineCut_ = false;
    StopTimer();
    if (!Silent)
        platform::warn(LinkLostText(Link->LastFailure(), LineState == lsData ? kept : 0));
    if (LineState == lsData) {
        endOfReadout();
        return;
    }
    Reading = false;
    EndSeen = true;
    DumpActive = false;
    ModalResult = mrCancel;
    changed();
}

// ---- buttons -------------------------------------------------------------

void TDownloadSession::StartBtnClick()
{
    DateSeen = NewSeries = RefSeen = false;
    EditInstr.clear();
    Edit1.clear();
    Edit3.clear();
    Edit4.clear();
    Edit5.clear();
    if (Host.WakeToMenu && Host.WakeToMenu(20, false)) {
        DateSeen = false;
        NewSeries = false;
        MeasHeader.SensorMask = 0;
    }
    Paused = false;
    changed();
}

void TDownloadSession::StopBtnClick()
{
    if (Host.CloseCaptureFile && Host.CloseCaptureFile()) {
        StopTimer();
        ModalResult = mrOK;
        return;
    }
    StopTimer();
    send("G");
    CurrentLine = "End of data";
    UpdateSensorFlags("");
    HandleLine();
    CurrentLine.clear();
    if (RecordIndex > 0 && !(LogMode && UseGpsPos))
        ModalResult = mrOK;
    MgraphVisible = false;
    changed();
}

void TDownloadSession::CancelBtnClick()
{
    StopTimer();
    Reading = false;
    EndSeen = true;
    send("G");
    DumpActive = false;
    if (Restarting && Host.AbortWake)
        Host.AbortWake();
    Idle = true;
    ModalResult = mrCancel;
}

// ---- line handling -------------------------------------------------------

void TDownloadSession::TrimLeadingJunk(std::string& Line, const std::string& Set)
{
    for (int k = 0; k < 4 && Line.size() > 1 && Set.find(Line[0]) == std::string::npos; ++k)
        Line.erase(0, 1);
}

void TDownloadSession::HandleLine()
{
    const std::string up4 = upper(CurrentLine.substr(0, 4));

    if (Reading && HandshakeOn && CurrentLine.find("----") != std::string::npos)
        HandshakeLineCount = 0;

    if (Reading && LineState == lsWaitHeader) {
        if (LogMode)
            GuessLogHeader();
        if (upper(CurrentLine.substr(0, 7)) == "NO DATA") {
            StopTimer();
            EndSeen = true;
            Reading = false;
            NoData = true;
            if (!Silent)
                platform::inform("Instrument empty");
            ModalResult = mrCancel;
        } else if (CurrentLine == "Start instrument to continue" || CurrentLine == "- passive mode -") {
            StopTimer();
            if (!Silent)
                platform::showError("Timeout from instrument.\r\nStart instrument and restart readout.");
            Reading = false;
        } else if (upper(CurrentLine.substr(0, 2)) == "DA") {
            LineState = lsHeader;
        } else if (up4 == "END ") {
            StopTimer();
            EndSeen = true;
            ModalResult = mrCancel;
        }
    }

    switch (LineState) {
    case lsHeader: {
        if (up4 == "END ") {
            StopTimer();
            EndSeen = true;
            ModalResult = mrCancel;
            return;
        }
        if (LogMode)
            TrimLeadingJunk(CurrentLine, "CDRST");
        if (!CurrentLine.empty()) {
            const char first = CurrentLine[0];
            if (first == 'D') {
                const std::string lo = lower(CurrentLine);
                if (lo.find("interval") != std::string::npos || lo.find("intv") != std::string::npos)
                    ParseDateLine(true);
            } else if (first == 'R') {
                if (upper(CurrentLine.substr(0, 3)) == "REF")
                    ParseRefLine();
            } else if (first == 'C' || first == 'S' || first == 'T') {
                if (lower(CurrentLine).rfind("start", 0) != 0)
                    ParseRefLine();
            } else if (DateSeen) {
                ParseRefLine();
            }
        } else if (DateSeen) {
            ParseRefLine();
        }
        if (DateSeen && RefSeen) {
            MeasHeader.FileType = CurrentFileType;
            MeasHeader.OrigFileType = CurrentFileType;
            UpdateSensorFlags("");
            if (LogMode) {
                const TMeasRecord& t = SeriesTemplate;
                Edit4 = twoDigitText(t.Year) + "-" + twoDigitText(t.Month) + "-" + twoDigitText(t.Day);
                Edit5 = twoDigitText(t.Hour) + "-" + twoDigitText(t.Min) + "-" + twoDigitText(t.Sec);
                Edit3 = t.Interval > 50 ? std::to_string(t.Interval / 60) + " Min"
                                        : std::to_string(t.Interval) + " Sec";
                Edit1 = std::to_string(MeasHeader.InstrumentNo);
                EditInstr = SensorMaskText(MeasHeader.SensorMask, MeasHeader.ProbeModel);
            } else {
                LabelAction = "Receiveing masurement number";
                LineState = lsData;
                Page = TDownloadPage::Default;
            }
            changed();
        }
        break;
    }
    case lsData: {
        if (PrefetchMode) {
            if (lower(CurrentLine).find(DumpEndText) == std::string::npos) {
                PrefetchLines.push_back(CurrentLine);
                if (!CurrentLine.empty() && CurrentLine[0] == 'N') {
                    LabelRead = "Prefetch: " + CurrentLine.substr(1, 5);
                    changed();
                }
            } else {
                PrefetchMode = false;
                ProcessPrefetch();
                CurrentLine = upper(DumpEndText);
                HandleLine();
            }
            return;
        }
        if (LogMode) {
            TrimLeadingJunk(CurrentLine, " EN");
            int32_t n = 0;
            const bool keep = CurrentLine.rfind("     ", 0) == 0 || upper(CurrentLine.substr(0, 3)) == "END" ||
                              (!CurrentLine.empty() && CurrentLine[0] == 'N' &&
                               ReadInteger(CurrentLine.substr(1, 3), n));
            if (!keep)
                CurrentLine.clear();
        }
        if (CurrentLine.empty())
            break;
        const char first = CurrentLine[0];
        if (first == 'N' || first == ' ') {
            if (CurrentLine.size() > 10) {
                ParseDataLine();
                if (StoreFull || SeriesFull) {
                    stopForFullStore();
                    return;
                }
                if (LogMode && Host.LiveRecord)
                    Host.LiveRecord(RecordIndex, CurrentLine);
                LabelRead = std::to_string(RecordIndex + FirstMeasNo);
                changed();
            }
        } else if (first == 'C' || first == 'S' || first == 'T') {
            ParseRefLine();
        } else if (first == 'D') {
            if (!LogMode)
                ParseDateLine(true);
        } else if (first == 'E') {
            if (upper(CurrentLine.substr(0, 4)) == "END ")
                endOfReadout();
        }
        break;
    }
    default:
        break;
    }
}

void TDownloadSession::stopForFullStore()
{
    // Nothing more fits: the instrument is stopped and what was read is kept.
    send("G");
    if (!Silent)
        platform::warn(StoreFull ? DownloadStoreFullText : DownloadSeriesFullText);
    endOfReadout();
}

void TDownloadSession::endOfReadout()
{
    StopTimer();
    LineState = lsEnded;
    Reading = false;
    DumpActive = false;
    RefCount = SeriesCount;
    RefTableLoaded = true;
    if (HighestIndex > RecordIndex)
        RecordIndex = HighestIndex;
    if (RecordIndex > 0 && LogMode && UseGpsPos) {
        Page = TDownloadPage::EndPos;
        if (const auto p = gpsPanel())
            EndPosEdits = *p;
        changed();
        return;
    }
    if (RecordIndex > 0) {
        const bool ok = FinishReadout();
        afterFinish(ok);
        if (RecordIndex > 0 && !LogMode)
            ModalResult = mrOK;
    } else {
        // No data line, or a single one: nothing is saved (a live log is kept
        // by FormClose).
        ModalResult = mrOK;
    }
    changed();
}

void TDownloadSession::afterFinish(bool ok)
{
    if (ok) {
        if (HasOP && !Silent && Host.ShowOptionalChannels)
            Host.ShowOptionalChannels();
        ModalResult = mrOK;
        SaveToFile = true;
    } else {
        ModalResult = mrCancel;
        SaveToFile = false;
        RecordIndex = 0;
        MeasCount = 0;
    }
}

void TDownloadSession::OkBtn3Click()
{
    double lat = 0, lon = 0;
    if (UseGpsPos) {
        lat = DegMinToDegrees(EndPosEdits.LatDeg, EndPosEdits.LatMin, false, EndPosEdits.LatNS);
        if (lat < -90 || lat > 90) {
            platform::showError("Error in latitude field. Use ## deg and ##.### decimal minutes.");
            return;
        }
        lon = DegMinToDegrees(EndPosEdits.LonDeg, EndPosEdits.LonMin, true, EndPosEdits.LonEW);
        if (lon < -180 || lon > 180) {
            platform::showError("Error in longitude field. Use ### deg and ##.### decimal minutes.");
            return;
        }
    }
    EndLat = lat;
    EndLon = lon;
    const bool ok = FinishReadout();
    if (ok && HasOP && Host.ShowOptionalChannels)
        Host.ShowOptionalChannels();
    ModalResult = mrOK;
    changed();
}

void TDownloadSession::CancelBtn3Click()
{
    EndLat = 0;
    EndLon = 0;
    const bool ok = FinishReadout();
    if (ok && HasOP && Host.ShowOptionalChannels)
        Host.ShowOptionalChannels();
    ModalResult = mrOK;
    changed();
}

// ---- header lines --------------------------------------------------------

void TDownloadSession::ParseRefLine()
{
    const std::string& line = CurrentLine;
    if (IridiumLinkUp && HandshakeOn && Host.CountDumpLine)
        Host.CountDumpLine();

    std::size_t i = 0;  // 0-based position where the options are read
    if (MeasHeader.SensorMask == 0) {
        MeasHeader.SensorMask = smSal | smTemp | smDepth;
        UpdateSensorFlags("");
        const std::size_t blank = line.find(' ');
        i = blank == std::string::npos ? line.size() : blank;
        int32_t candidate = 0;
        if (i + 1 < line.size()) {
            const std::string word = line.substr(0, i).substr(0, 10);
            bool understood = true;
            if (word != "REF") {
                MeasHeader.SensorMask = SensorTextToMask(word);
                MeasHeader.ProbeModel = ProbeModelFromText(word);
                UpdateSensorFlags("");
                understood = MeasHeader.SensorMask != 0 &&
                             SensorMaskToText(MeasHeader.SensorMask, MeasHeader.ProbeModel, false).size() ==
                                 word.size();
            }
            if (!understood && !LogMode) {
                if (Silent) {
                    ErrorsSeen = true;
                } else {
                    send(std::string(1, XoffChar));
                    TRefLineAnswer answer;
                    if (Host.RefLineDialog)
                        Host.RefLineDialog(line, LastMeasNo + 1, answer);
                    candidate = StrToIntDefault(answer.EditInst, 0);
                    MeasHeader.SensorMask = answer.ChosenMask;
                    UpdateSensorFlags("");
                    send(std::string(1, XonChar));
                }
            }
        }
        NoSensors = MeasHeader.SensorMask == 0;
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
        MeasHeader.InstrumentNo = candidate;
    } else {
        NoSensors = false;
        const std::string up = upper(line);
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
    AirPressure = 760;
    if (upper(line.substr(i, 2)) == "AP") {
        MeasHeader.HeaderFlags |= 1;
        i += 2;
        double v = 0;
        const std::string text = collectNumber(line, i, 10);
        AirPressure = readReal(text, v) ? v * 0.7500616 : 760.0;
        skipBlanks(line, i);
    }
    Integration = -2;
    const std::string up12 = upper(line.substr(i, 12));
    if (up12 == "INTEGRATION " || up12 == "INTEGRATION:") {
        i += 12;
        skipBlanks(line, i);
        if (upper(line.substr(i, 2)) == "NO") {
            Integration = 0;
            i += 2;
        } else {
            int32_t n = 0;
            Integration = ReadInteger(collectNumber(line, i, 10), n) ? n : 0;
        }
        skipBlanks(line, i);
    } else if (upper(line.substr(i, 10)) == "BURST MODE") {
        Integration = -1;
        i += 10;
    }
    skipBlanks(line, i);
    if (i < line.size() && upperChar(line[i]) == 'M') {
        PrefetchMode = true;
        ++i;
        int32_t n = 0;
        PrefetchFirstNo = ReadInteger(collectNumber(line, i, 10), n) ? n : -1;
    }
    RefSeen = !NoSensors;
}

void TDownloadSession::ParseDateLine(bool IntervalRequired)
{
    const std::string& line = CurrentLine;
    if (IridiumLinkUp && HandshakeOn && Host.CountDumpLine)
        Host.CountDumpLine();

    TimeZoneMark = -999;
    if (LogMode)
        DateError = false;
    TMeasRecord& t = SeriesTemplate;
    t.Year = t.Month = t.Day = t.Hour = t.Min = t.Sec = 0;
    t.Interval = -888;
    const std::size_t len = line.size();

    // Date: three two-digit numbers after the first blank.
    std::size_t blank = line.find(' ');
    std::size_t i = blank == std::string::npos ? len : blank;  // 0-based position of the blank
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
    while (i < len && std::string("EIMT").find(upperChar(line[i])) == std::string::npos)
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
    while (i < len && std::string("GINTV").find(upperChar(line[i])) == std::string::npos) {
        if (upperChar(line[i]) == 'P' && upper(line.substr(i, 8)) == "POSITION") {
            std::string rest = i + 9 <= len ? line.substr(i + 9) : std::string();
            std::string piece, value, hemi;
            NextTokenTrim(rest, ',', PositionTag);
            NextTokenTrim(rest, ',', value);
            NextTokenTrim(rest, ',', hemi);
            StartLat = NmeaToDegrees(value, hemi, false);
            NextTokenTrim(rest, ',', value);
            NextTokenTrim(rest, ',', hemi);
            StartLon = NmeaToDegrees(value, hemi, true);
            i = len - rest.size();
            continue;
        }
        ++i;
    }
    if (upper(line.substr(std::min(i, len), 3)) == "GMT")
        TimeZoneMark = 0;
    // Interval: the number after the interval keyword and its blank, with the
    // unit letter right behind it.
    while (i < len && std::string("INV").find(upperChar(line[i])) == std::string::npos)
        ++i;
    while (i < len && line[i] != ' ')
        ++i;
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
        if (unit == 'M' || unit == 'm')
            interval *= 60;
        else if (unit != 'S' && unit != 's')
            DateError = true;
        if (interval > 32767 || interval < -32768)
            DateError = true;  // does not fit the record's interval
        else
            t.Interval = int16_t(interval);
    }

    if (IntervalRequired && DateError && !LogMode && !Silent) {
        send(std::string(1, XoffChar));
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
        t.Interval = int16_t(std::clamp(in, -32768, 32767));
        send(std::string(1, XonChar));
    }

    SelInterval = DateError ? 5 : t.Interval;
    DateSeen = IntervalRequired && !DateError;
    NewSeries = DateSeen;
    if (DateSeen) {
        StopTimer();
        if (LogMode) {
            RefSeen = false;
            MeasHeader.SensorMask = 0;
        }
    }
}

double TDownloadSession::NmeaToDegrees(const std::string& Value, const std::string& Hemisphere,
                                       bool Longitude)
{
    const std::size_t dot = Value.find('.');
    const long p = dot == std::string::npos ? -3 : long(dot) + 1 - 3;  // 1-based position - 3
    if (p <= 0)
        return 0;
    return DegMinToDegrees(Value.substr(0, std::size_t(p)), Value.substr(std::size_t(p), 10), Longitude,
                           Hemisphere);
}

void TDownloadSession::ParseHeaderLine(const std::string& Line, TDateTime& StartTime, double& Latitude,
                                       double& Longitude, bool MarkComplete)
{
    CurrentLine = Line;
    ParseDateLine(false);
    const TMeasRecord& t = SeriesTemplate;
    TDateTime d = 0, tm = 0;
    if (!TryEncodeDate(FullYear(t.Year), t.Month, t.Day, d))
        d = 0;
    if (!TryEncodeTime(t.Hour, t.Min, t.Sec, 0, tm))
        tm = 0;
    StartTime = d + tm;
    Latitude = StartLat;
    Longitude = StartLon;
    CurrentLine.clear();
    if (MarkComplete) {
        NewSeries = true;
        DateSeen = true;
    }
}

void TDownloadSession::GuessLogHeader()
{
    const std::string& line = CurrentLine;
    if (line.rfind("KV5", 0) == 0 || line.rfind("DATE", 0) == 0)
        return;
    std::string letters;
    for (char c : line) {
        if (((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && letters.size() < 30)
            letters += c;
    }
    GuessedMask |= SensorTextToMaskP(letters);
    EditInstr = SensorMaskToText(GuessedMask, 0, false);
    const int64_t now = platform::waiter().nowMs();
    if (!letters.empty() && letters[0] == 'N' && LastLogLineTime > 0 && Edit3.empty()) {
        long n = std::lround(double(now - LastLogLineTime) / 1000.0);
        if (n > 2)
            n = std::lround(double(n) / 5.0) * 5;
        Edit3 = n <= 50 ? std::to_string(n) + " sec" : std::to_string(n / 60) + " min";
    }
    LastLogLineTime = now;
    changed();
}
