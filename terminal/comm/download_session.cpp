#include "terminal/comm/download_session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>

#include <unistd.h>

#include "platform/clock.h"
#include "platform/prompt.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "terminal/comm/data_line.h"
#include "terminal/comm/disk_refresh_guard.h"
#include "terminal/comm/download_repair.h"
#include "terminal/comm/qr_obj_comm.h"
#include "terminal/comm/wake_to_menu.h"
#include "terminal/data/dump_tracker.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_obj.h"
#include "terminal/data/series_table.h"

using namespace kvdata;

namespace kvcomm {

TReadOutMaxima ReadOutMaxima;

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
    const char h = Hemisphere.empty() ? ' ' : platform::upperAscii(Hemisphere[0]);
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

bool TDownloadSession::GuardCancelReading()
{
    if (!Reading)
        return false;
    Reading = false;
    EndSeen = true;
    NoData = true;
    ModalResult = mrCancel;
    StopTimer();
    return true;
}

// ---- opening and closing -------------------------------------------------

void TDownloadSession::FormShow()
{
    platform::trace("FormShow: download " + std::string(LogMode ? "log" : "read-out"));
    RawLogName.clear();
    Caption.clear();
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
    RecordsLoaded = SetShown = SelectionValid = false;
    RefTableLoaded = false;
    EndSeen = NoData = false;
    StoreFull = SeriesFull = false;
    SkipHttpHeader = false;
    receivedDamaged_.reset();
    answerToF_ = false;
    askedAgain_ = false;
    passedOver_ = 0;
    forgetLine();
    forgetHeader();

    Reading = true;

    // The set shown until now ends here, whether or not this one is saved.
    CloseMeasFile();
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
            answerToF_ = true;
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
                    if (!passingOver_ && firstDateLineLost())
                        firstDateLineLostSeen();
                    if (passingOver_)
                        passOver();
                    else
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

// A wake-up asked for while a conversation holds the link (the bath read-out
// that runs this download) is part of that conversation: it goes through the
// conversation's dialogue and its stop flags. Otherwise the session wakes the
// instrument through a dialogue of its own on its link.
bool TDownloadSession::wakeToMenu(int maxAttempts, bool enterMenu)
{
    if (!Link || !Terminal)
        return false;
    TInstrumentDialogue own(*Link, *Terminal);
    TInstrumentDialogue* held = TInstrumentDialogue::Holding(*Link);
    TInstrumentDialogue* const outer = waking_;
    waking_ = held ? held : &own;
    const bool woken = waking_->WakeToMenu(maxAttempts, enterMenu);
    waking_ = outer;
    return woken;
}

void TDownloadSession::AbortWake()
{
    if (waking_)
        waking_->AbortInstSerial = true;
}

void TDownloadSession::RestartInstrument()
{
    Restarting = true;
    LabelAction = "Starting instrument";
    changed();
    Reading = false;
    bool aborted = false;
    wakeToMenu(20, true);
    // Cancel during the wake-up ends the read-out (and sets EndSeen).
    aborted = EndSeen;
    if (Link)
        Link->PurgeInput();
    if (!aborted) {
        forgetAnswer();
        Reading = true;
        armTimer(RestartTimeoutMs);
        send(std::string(1, DumpCommandChar));
        LabelAction = "Waiting for start";
        changed();
    }
    Restarting = false;
}

void TDownloadSession::forgetLine()
{
    CurrentLine.clear();
    lineCut_ = false;
    passingOver_ = false;
    answerOver_ = false;
    refBeforeDate_ = false;
    dataBeforeDate_ = 0;
}

void TDownloadSession::forgetHeader()
{
    LineState = lsWaitHeader;
    DateSeen = RefSeen = NewSeries = false;
    NoSensors = true;
    DateError = false;
    ErrorsSeen = false;
    ErrorCount = 0;
    PrefetchMode = false;
    PrefetchLines.clear();
    PrefetchFirstNo = -1;
    MeasHeader = NewMeasFileHeader();
    MeasHeader.FileType = CurrentFileType;
    MeasHeader.OrigFileType = CurrentFileType;
}

void TDownloadSession::forgetAnswer()
{
    // A line cut by the wake-up is no line of the new answer.
    forgetLine();
    // The timer restarts only before the first date line is taken, so no
    // record has been read; what the header lines set is forgotten.
    if (HighestIndex >= 0 || SeriesCount > 0)
        return;
    forgetHeader();
    AirPressure = 760;
    Integration = 0;
    UpdateSensorFlags("");
}

std::string PassedOverText(int32_t lines)
{
    return "The date line of the first series was lost on the way twice: " +
           (lines == 1 ? std::string("its data line was") : "its " + std::to_string(lines) + " data lines were") +
           " passed over.\r\nThe instrument still holds them; read it out again before its memory is cleared.";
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
    tellPassedOver();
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
    if (wakeToMenu(20, false)) {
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
    if (Restarting)
        AbortWake();
    Idle = true;
    ModalResult = mrCancel;
}

// ---- line handling -------------------------------------------------------

void TDownloadSession::headerComplete()
{
    MeasHeader.FileType = CurrentFileType;
    MeasHeader.OrigFileType = CurrentFileType;
    UpdateSensorFlags("");
    if (LogMode) {
        const TMeasRecord& t = SeriesTemplate;
        Edit4 = twoDigitText(t.Year) + "-" + twoDigitText(t.Month) + "-" + twoDigitText(t.Day);
        Edit5 = twoDigitText(t.Hour) + "-" + twoDigitText(t.Min) + "-" + twoDigitText(t.Sec);
        Edit3 = t.Interval > 50 ? std::to_string(t.Interval / 60) + " Min" : std::to_string(t.Interval) + " Sec";
        Edit1 = std::to_string(MeasHeader.InstrumentNo);
        EditInstr = SensorMaskText(MeasHeader.SensorMask, MeasHeader.ProbeModel);
    } else {
        LabelAction = "Receiveing masurement number";
        LineState = lsData;
        Page = TDownloadPage::Default;
    }
    changed();
}

bool TDownloadSession::firstDateLineLost()
{
    if (!answerToF_ || LogMode || !Reading || HighestIndex >= 0)
        return false;
    if (LineState != lsWaitHeader && !(LineState == lsHeader && !DateSeen))
        return false;
    const std::string& line = CurrentLine;
    const std::string up = platform::upperAscii(line.substr(0, 4));
    // A line the header reads as a date line, whether it reads or not.
    const bool header = LineState == lsHeader || up.rfind("DA", 0) == 0;
    const bool dateLine = header && !line.empty() && line[0] == 'D' && HasIntervalWord(line);
    if (dateLine || up == "END ")
        return refBeforeDate_ && dataBeforeDate_ > 0;
    if (IsReferenceKindLine(line))
        refBeforeDate_ = true;
    else if (refBeforeDate_ && IsDataKindLine(line))
        ++dataBeforeDate_;
    return false;
}

void TDownloadSession::firstDateLineLostSeen()
{
    if (!askedAgain_) {
        // As when no date line comes in time: the restart wakes the
        // instrument and asks again; nothing more of this answer is read.
        platform::trace("Download: the dump's first date line was lost after " + std::to_string(dataBeforeDate_) +
                        " data lines; the instrument is asked again");
        askedAgain_ = true;
        passingOver_ = true;
        answerOver_ = false;
        return;
    }
    platform::trace("Download: the dump's first date line was lost again; " + std::to_string(dataBeforeDate_) +
                    " data lines passed over");
    passedOver_ = dataBeforeDate_;
    refBeforeDate_ = false;
    dataBeforeDate_ = 0;
}

void TDownloadSession::passOver()
{
    // The instrument is asked again once it has finished this answer, so no
    // rest of it comes after the new "F": at its END line, or once no line
    // has come for as long as a restart waits.
    if (answerOver_)
        return;
    answerOver_ = platform::upperAscii(CurrentLine.substr(0, 4)) == "END ";
    armTimer(answerOver_ ? 0 : RestartTimeoutMs);
}

void TDownloadSession::tellPassedOver()
{
    if (passedOver_ <= 0)
        return;
    const int32_t lines = passedOver_;
    passedOver_ = 0;
    // An automatic read-out asks nothing: it counts as one whose date line
    // could not be read.
    if (Silent)
        DateError = true;
    else
        platform::warn(PassedOverText(lines));
}

void TDownloadSession::HandleLine()
{
    const std::string up4 = platform::upperAscii(CurrentLine.substr(0, 4));

    if (Reading && HandshakeOn && CurrentLine.find("----") != std::string::npos)
        HandshakeLineCount = 0;

    // Every line before the dump's first date line is passed over: a live
    // line of a probe still measuring, its sensor line, a line in flight when
    // "F" went out, or a dump whose date line was hit. Without a date line
    // the restart timer wakes the instrument and asks again; so it does for
    // a dump whose first date line was seen to be lost (firstDateLineLost),
    // once that answer is over.
    if (Reading && LineState == lsWaitHeader) {
        if (LogMode)
            GuessLogHeader();
        if (platform::upperAscii(CurrentLine.substr(0, 7)) == "NO DATA") {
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
        } else if (platform::upperAscii(CurrentLine.substr(0, 2)) == "DA") {
            LineState = lsHeader;
        } else if (up4 == "END ") {
            StopTimer();
            tellPassedOver();
            EndSeen = true;
            ModalResult = mrCancel;
        }
    }

    switch (LineState) {
    case lsHeader: {
        if (up4 == "END ") {
            StopTimer();
            tellPassedOver();
            EndSeen = true;
            ModalResult = mrCancel;
            return;
        }
        if (LogMode)
            TrimLeadingJunk(CurrentLine, "CDRST");
        if (!CurrentLine.empty()) {
            // Lines of no header kind before the date line (data of a
            // series whose date line was hit among them) are passed over.
            const char first = CurrentLine[0];
            if (first == 'D') {
                if (HasIntervalWord(CurrentLine))
                    ParseDateLine(true);
            } else if (first == 'R') {
                if (platform::upperAscii(CurrentLine.substr(0, 3)) == "REF")
                    ParseRefLine();
            } else if (first == 'C' || first == 'S' || first == 'T') {
                if (IsReferenceKindLine(CurrentLine))
                    ParseRefLine();
            } else if (DateSeen) {
                ParseRefLine();
            }
        } else if (DateSeen) {
            ParseRefLine();
        }
        if (DateSeen && RefSeen)
            headerComplete();
        break;
    }
    case lsData: {
        if (PrefetchMode) {
            if (platform::lowerAscii(CurrentLine).find(DumpEndText) == std::string::npos) {
                PrefetchLines.push_back(CurrentLine);
                if (!CurrentLine.empty() && CurrentLine[0] == 'N') {
                    LabelRead = "Prefetch: " + CurrentLine.substr(1, 5);
                    changed();
                }
            } else {
                PrefetchMode = false;
                ProcessPrefetch();
                CurrentLine = platform::upperAscii(DumpEndText);
                HandleLine();
            }
            return;
        }
        if (LogMode) {
            TrimLeadingJunk(CurrentLine, " EN");
            int32_t n = 0;
            const bool keep =
                CurrentLine.rfind("     ", 0) == 0 || platform::upperAscii(CurrentLine.substr(0, 3)) == "END" ||
                (!CurrentLine.empty() && CurrentLine[0] == 'N' && ReadInteger(CurrentLine.substr(1, 3), n));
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
            // A later reference line: its options hold for what follows. It
            // may repeat inside a series, come before its series' date line,
            // or open a series that has no date line of its own, whose
            // records then run on in the series before it.
            ParseRefLine();
        } else if (first == 'D') {
            if (!LogMode)
                ParseDateLine(true);
        } else if (first == 'E' && platform::upperAscii(CurrentLine.substr(0, 4)) == "END ") {
            endOfReadout();
        } else if (!LogMode && HasDateLineForm(CurrentLine)) {
            // A date line whose first letter was hit on the way (or lost, or
            // with noise in front): read as the date line it is, so its
            // series keeps its own date and time.
            ParseDateLine(true);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace kvcomm
