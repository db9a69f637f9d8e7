#pragma once
// The download of stored series without its widgets: the session that the
// download dialog shows. It takes the characters the receive loop reads from
// the instrument link, assembles lines and runs them through the line-protocol
// state machine (waiting, header, data, end), fills the measurement store and
// the series table, and at the end saves the measurement file set.
//
// The same session serves the normal read-out, the live log read-out (LogMode),
// the automatic read-outs that ask nothing (Silent), the replay of a text file
// (FileImport) and the communication-unit download (Lx350Mode).
//
// Everything runs on the user-interface thread. Questions go through
// platform::prompt(); time comes from platform::waiter(). The instrument is
// woken on the session's own link (wake_to_menu.h), reading its answers from
// the main window's terminal. What needs the window around the session (modal
// repair dialogs, the GPS panel, the multigraph) is reached through
// TDownloadHost; an empty member is skipped or answered with the default the
// dialog would give.
//
// The session assembles the lines and drives the read-out here
// (download_session.cpp); its line parsers are in download_lines.cpp (with
// the session-free readers of data_line.h), the end of a read-out and saving
// in download_save.cpp.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "terminal/comm/data_line.h"
#include "terminal/comm/disk_refresh_guard.h"
#include "terminal/comm/lx350_files.h"
#include "terminal/comm/qr_obj_comm.h"
#include "terminal/comm/sonar/sonar_output.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/sensor_mask.h"

namespace kvcomm {

class InstrumentTerminal;
class TInstrumentDialogue;
struct TBurstData;

// Line states of the protocol.
constexpr uint8_t lsWaitHeader = 0;
constexpr uint8_t lsHeader = 1;
constexpr uint8_t lsData = 2;
constexpr uint8_t lsEnded = 3;

// Modal results of the dialog (the classic ids).
constexpr int mrNone = 0;
constexpr int mrOK = 1;
constexpr int mrCancel = 2;

// Pages of the dialog.
enum class TDownloadPage { Default, Ekstra, EndPos, Oppringt };

// Characters sent to the instrument: XonChar, XoffChar (qr_obj_comm.h).

// The longest line the session assembles; further characters of a line are
// dropped (a stream at the wrong speed has no line ends).
constexpr std::size_t MaxDownloadLineLength = MaxReceivedLineLength;

// Limits of the wait for an accepted date line after "F".
constexpr int DumpStartTimeoutMs = 1000;
constexpr int RestartTimeoutMs = 2000;

// What the reference-line dialog returns (shown when the sensor code word of
// a reference line cannot be read): its instrument number text and the mask
// of the ticked sensors. The defaults are what it gives when OK is pressed
// without a change: number "0", sensors T and D.
struct TRefLineAnswer {
    std::string EditInst = "0";
    kvdata::TSensorMask ChosenMask = kvdata::smTemp | kvdata::smDepth;
};

// What the date-line dialog returns (shown when a date line cannot be read):
// the texts of its edits and whether "Minutes" is chosen for the interval.
struct TDateLineAnswer {
    std::string EditYr, EditMn, EditDa, EditHr, EditMi, EditSc;
    std::string EditIn = "5";
    bool RadioMi = false;
};
// The dialog's texts when it is shown: the current local date and time as
// plain numbers (year within the century), interval 5 seconds.
TDateLineAnswer DefaultDateLineAnswer();

// The texts of the main window's GPS panel edits and its "save GPS" box.
struct TGpsPanel {
    std::string LatDeg, LatMin, LatNS;
    std::string LonDeg, LonMin, LonEW;
    bool SaveGps = false;  // cbSaveGPS
};

// The fields of the typed log header, for the focus after an error box.
enum class TypedField { None, InstrumentNo, SensorCode, Date, Time, Interval, LatDeg, LonDeg };

// The typed interval ("10 s", "5 min", "10sec"): at least one leading digit,
// then after any blanks one more character, "M" or "m" for minutes and any
// other for seconds. False for anything else (and for more than 32767 s,
// which a series cannot hold).
bool ParseTypedInterval(const std::string& Text, int& Seconds);

// What the session needs from the window around it.
struct TDownloadHost {
    // Modal repair dialogs (line received, answer to fill); false when the
    // dialog could not be shown (the answer's defaults are used then).
    std::function<bool(const std::string& line, int32_t measNo, TRefLineAnswer& answer)> RefLineDialog;
    std::function<bool(const std::string& line, int32_t measNo, TDateLineAnswer& answer)> DateLineDialog;
    // The error list, shown modally after masking.
    std::function<void()> ShowErrorList;
    // The optional-channel parameters dialog after a saved read-out with OP.
    std::function<void()> ShowOptionalChannels;
    // Live feeds after each parsed data line in log mode (multigraph, sonar).
    std::function<void(int32_t recordIndex, const std::string& line)> LiveRecord;
    // A line for the main window's terminal (the communication-unit download).
    std::function<void(const std::string& line)> TerminalLine;
    // The burst page: the main window's capture file is created with Head as
    // its first bytes and every received line goes to it; false when it
    // cannot be created (the user has been told).
    std::function<bool(const std::string& path, const std::string& head)> StartCapture;
    // Stop: closes the main window's capture file; true when one was open.
    std::function<bool()> CloseCaptureFile;
    // Counts a dump line for the satellite link's block handshake.
    std::function<void()> CountDumpLine;
    // The main window's GPS panel; empty when it has none.
    std::function<std::optional<TGpsPanel>()> GpsPanel;
    // The main window reloads its views for the new set.
    std::function<void()> SeriesLoaded;
    // The labels, the page or the counter changed.
    std::function<void()> Changed;
};

class TDownloadSession : public TGuardedDownload {
public:
    TDownloadSession();  // FormCreate
    ~TDownloadSession();
    TDownloadSession(const TDownloadSession&) = delete;
    TDownloadSession& operator=(const TDownloadSession&) = delete;

    // The instrument link ("F", "G", XOFF/XON, the blank after saving, HTTP).
    void SetLink(TQrObjComm* link) { Link = link; }
    TQrObjComm* Link = nullptr;
    // The main window's terminal, where the instrument's answers to a wake-up
    // arrive (the session takes no character meanwhile); without it, and
    // without a link, the instrument is not woken.
    void SetTerminal(InstrumentTerminal* terminal) { Terminal = terminal; }
    InstrumentTerminal* Terminal = nullptr;
    TDownloadHost Host;
    // The live sonar output: its line format and the last terminal values.
    TSonarOutput Sonar;

    // ---- opening and closing
    // FormShow: resets the read-out and starts it (sends "F" or fetches
    // dump.htm, unless LogMode, FileImport or Lx350Mode).
    void FormShow();
    // FormClose: the timer stops, Silent is cleared, the raw log is deleted
    // when the read-out was saved and otherwise kept (the user is told where).
    void FormClose();

    // ---- input
    // One received character (the receive loop, or the text import).
    void ReceiveChar(char Ch);
    // Runs CurrentLine through the state machine.
    void HandleLine();
    void SetLineState(uint8_t State) { LineState = State; }
    void EnableStopButtons(bool Enabled) { StopButtonsEnabled = Enabled; }
    // Ends the read-out as the Stop button does (the text import's end).
    void StopReadout() { StopBtnClick(); }
    // Parses Line as a date line without any dialog; returns the start time
    // and the position of its series. MarkComplete sets NewSeries and DateSeen.
    void ParseHeaderLine(const std::string& Line, kvdata::TDateTime& StartTime, double& Latitude,
                         double& Longitude, bool MarkComplete);
    void SetInterval(int16_t Seconds) { SeriesTemplate.Interval = Seconds; }

    // ---- timer (called by the window's 100 ms timer; the limit itself is
    // kept on the waiter's clock)
    void Timer1Timer();
    bool TimerOn() const { return timerOn_; }
    void StopTimer();
    void RestartInstrument();
    // Breaks off a running wake-up (a restart's, or Start's of a live log):
    // it gives up at its next check.
    void AbortWake();
    // Called with every tick while the dialog is shown: when the instrument
    // link was lost after the series began, the read-out ends with the
    // records that arrived whole (the cut line is left out) and the user is
    // told; before any record it ends without data.
    void CheckLink();

    // ---- buttons
    void StopBtnClick();
    void CancelBtnClick();
    void StartBtnClick();
    // "EndPos" page (end position in log mode with GPS positions).
    void OkBtn3Click();
    void CancelBtn3Click();

    // ---- steps (public for the text import, the guard and the tests)
    void ParseRefLine();
    void ParseDateLine(bool IntervalRequired);
    void GuessLogHeader();
    void ParseDataLine();
    void ProcessPrefetch();
    bool FinishReadout();
    void DeleteRawLog();

    // ---- what the disk-refresh guard reads and does (disk_refresh_guard.h)
    bool GuardLogMode() const override { return LogMode; }
    const std::string& GuardCurrentLine() const override { return CurrentLine; }
    bool GuardCancelReading() override;

    // At most 4 times, while Line is longer than one character and its first
    // character is not in Set, the first character is deleted.
    static void TrimLeadingJunk(std::string& Line, const std::string& Set) { kvcomm::TrimLeadingJunk(Line, Set); }
    // "6030.000", "N" -> 60.5; 0 when the value has fewer than 3 characters
    // before its decimal point.
    static double NmeaToDegrees(const std::string& Value, const std::string& Hemisphere,
                                bool Longitude);

    // ---- typed log header, burst files, communication unit (log_header.cpp,
    // burst_file.cpp, lx350_files.cpp)
    // OK on the typed header page ("Ekstra", tab "Normal"): the field to
    // correct (its error box has been shown), or TypedField::None when the
    // header was taken and the read-out goes on.
    TypedField OkBtn2Click();
    // Saves what a burst file holds after its first line (ReadBurstLines,
    // burst_file.h) as a measurement file set; true when saved.
    bool ImportBurstFile(const TBurstData& Data);
    // Before the dialog shows: whether this read-out is a communication-unit
    // download (the station header among the terminal's last lines). False
    // when a channel file could not be created (the user has been told).
    bool DownloadLx350(const std::vector<std::string>& TerminalTail, const TLx350Naming& Naming);
    void HandleLx350Line(const std::string& Line);
    TLx350Download Lx350;
    // The button beside the burst file name: Chosen (from the save dialog)
    // + ".burst" becomes the capture file, its two header lines written.
    // False when nothing was started.
    bool StartBurstCapture(const std::string& Chosen, int Format, int Unit, const std::string& InstrumentNoText);

    // ---- state (the dialog's fields)
    bool Restarting = false;
    std::vector<std::string> PrefetchLines;
    bool PrefetchMode = false;
    int32_t PrefetchFirstNo = -1;
    uint8_t LineState = lsWaitHeader;
    int32_t ErrorCount = 0;
    int32_t RecordIndex = 0;
    int32_t FirstMeasNo = 0;
    bool DateSeen = false;
    bool RefSeen = false;
    kvdata::TMeasRecord SeriesTemplate{};
    bool NewSeries = false;
    int16_t TimeZoneMark = -999;
    int64_t LastLogLineTime = 0;  // waiter milliseconds of the previous live line; 0 none
    kvdata::TSensorMask GuessedMask = 0;
    int32_t SeriesCount = 0;
    int32_t Integration = 0;
    double StartLat = 0, StartLon = 0;
    bool SkipHttpHeader = false;
    std::string PositionTag;
    std::string RawLogName;
    bool ErrorsSeen = false;
    bool DateError = false;
    bool Silent = false;
    bool SaveToFile = true;
    // The calibration read-outs: a Silent read-out that is not saved keeps
    // its records as the loaded set (modal result mrOK) instead of being
    // dropped. Cleared as the dialog closes, with Silent.
    bool KeepUnsaved = false;
    double AirPressure = 760;  // mmHg
    bool LogMode = false;
    bool Reading = false;
    bool EndSeen = false;
    bool NoData = false;
    bool Idle = true;
    bool Paused = false;
    bool NoSensors = true;
    bool Lx350Mode = false;
    int32_t LastMeasNo = 0;
    std::string CurrentLine;
    bool Saved = false;
    // Replaying a text file: nothing is sent and no restart timer runs.
    bool FileImport = false;
    // End position typed on the "EndPos" page (degrees; 0 when skipped) and
    // the start position typed in log mode.
    double EndLat = 0, EndLon = 0;
    double StartPosLat = 0, StartPosLon = 0;

    // The highest store index written in this read-out (-1: none yet).
    int32_t HighestIndex = -1;
    // The read-out stopped because the store or the series table was full.
    bool StoreFull = false;
    bool SeriesFull = false;

    // ---- what the widgets show
    int ModalResult = mrNone;
    TDownloadPage Page = TDownloadPage::Default;
    std::string LabelAction = "Receiveing masurement number";
    std::string LabelRead;
    bool StopButtonsEnabled = true;
    bool CancelEnabled = true;
    bool MgraphVisible = false;
    // Typed header page ("Ekstra", tab "Normal"): instrument number, sensor
    // code, interval, start date and time, and the start position.
    std::string Edit1, EditInstr, Edit3, Edit4, Edit5;
    TGpsPanel LogPosEdits;
    // The dialog's caption ("" : its own); the typed interval sets it.
    std::string Caption;
    // The main window's data folder (where the raw log of a live log goes).
    std::string DataFolder;
    // The default name of the set in the save dialog (the text import sets it).
    std::string SaveFileName;
    // End position page edits.
    TGpsPanel EndPosEdits;
    // The main window's open-dialog file name (its save dialog's folder is
    // kvdata::SaveDialog.InitialDir).
    std::string OpenDialogFileName;

private:
    friend class TDownloadSessionAccess;
    void armTimer(int ms);
    bool wakeToMenu(int maxAttempts, bool enterMenu);
    void endOfReadout();
    // The steps of FinishReadout (download_save.cpp): the name of the set,
    // the save dialog offering `offered` (false: no name, the read-out is
    // not saved), what is done once before the first save, and one save
    // under the name (false: not saved, the file and the reason in
    // saveFailedFile_ and saveFailedWhy_).
    bool chooseSetName(std::string& chosen, const std::string& offered);
    void prepareForSaving();
    bool saveSet(const std::string& chosen);
    void afterFinish(bool ok);
    void send(const std::string& text);
    void changed();
    void appendRawLog(const std::string& line);
    bool storeRecordAt(int32_t index);
    // The repair dialogs: the date-line dialog fills SeriesTemplate from the
    // user's answer; the reference-line dialog sets the sensors and returns
    // the instrument number typed.
    void askDateLine(const std::string& line);
    int32_t askRefLine(const std::string& line);
    // The header is complete (a date and a reference line): on to the data.
    void headerComplete();
    // The dump's first date line was lost on the way (its letters hit, or
    // noise in front of it): since the last "F", before any date line was
    // taken, a reference line came, data lines after it, and now a date
    // line or the instrument's END line. A live stream gives neither of
    // these, and a clean dump no data before its first date line. Counts
    // the lines it looks at.
    bool firstDateLineLost();
    // The first time the instrument is asked again as when no date line
    // comes in time, once the rest of that answer has been passed over; the
    // second time the read-out goes on, and the lines passed over are told
    // at its end.
    void firstDateLineLostSeen();
    // A line of the answer passed over: the restart comes once it is over.
    void passOver();
    void tellPassedOver();
    // A restart asks afresh: what the lines of the earlier answer set before
    // any record (the header, the line being assembled) is forgotten.
    void forgetAnswer();
    // The line being assembled, and what the lines before the first date
    // line told of a lost one.
    void forgetLine();
    // What the header lines set: their state, the errors and the prefetch
    // they began, and the file header.
    void forgetHeader();
    void stopForFullStore();
    std::optional<TGpsPanel> gpsPanel() const;
    bool saveGps() const;

    // The dialogue of the wake-up that runs; nullptr when none does.
    TInstrumentDialogue* waking_ = nullptr;
    bool timerOn_ = false;
    // The lines come in answer to "F" (not over HTTP, nor from a file).
    bool answerToF_ = false;
    // Since "F", before any date line: a reference line came, and the data
    // lines after it.
    bool refBeforeDate_ = false;
    int32_t dataBeforeDate_ = 0;
    // The instrument is asked again for a dump whose first date line was
    // lost (once per read-out); the rest of that answer is being passed over
    // (its END line has come).
    bool askedAgain_ = false;
    bool passingOver_ = false;
    bool answerOver_ = false;
    // Data lines passed over when it was lost again, still to be told.
    int32_t passedOver_ = 0;
    bool lineCut_ = false;
    int64_t timerDeadline_ = 0;
    bool httpStatusSeen_ = false;
    // How the data line being parsed arrived, when it is a ring-memory line
    // rebuilt from the lines received: damaged or whole.
    std::optional<bool> receivedDamaged_;
    std::string saveFailedFile_;
    std::string saveFailedWhy_;
};

// Degrees and decimal minutes typed or received as text -> decimal degrees:
// an empty degrees text is 0, an unreadable one -999; empty minutes are 0,
// unreadable minutes -99999; negated for an "S" latitude or a "W" longitude
// (either case); outside -90..90 (latitude) or -180..180 (longitude) -99999.
double DegMinToDegrees(const std::string& Degrees, const std::string& Minutes, bool Longitude,
                       const std::string& Hemisphere);

// Largest oxygen and OP values of the read-out: one record, its fields under
// the names the rest of the program uses.
struct TReadOutMaxima {
    double OxMax = 0;
    double OpMax = 0;
};
extern TReadOutMaxima ReadOutMaxima;
inline double& OxMax = ReadOutMaxima.OxMax;
inline double& OpMax = ReadOutMaxima.OpMax;

// Texts the session shows.
extern const char* const DownloadStoreFullText;
extern const char* const DownloadSeriesFullText;
extern const char* const RawLogKeptText;      // followed by the file's path
extern const char* const HttpDumpFailedText;  // followed by the reply's status line
extern const char* const NoSetNameText;       // a Silent read-out to be saved without a name
// The link was lost during the read-out: the words of the link's failure and
// the count of records kept (0: none arrived).
std::string LinkLostText(const std::string& failure, int32_t recordsKept);
// The first series' date line was lost on the way a second time: the count
// of its data lines that were passed over, which the instrument still holds.
std::string PassedOverText(int32_t lines);

} // namespace kvcomm
