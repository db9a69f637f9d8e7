#pragma once
// TQrTCPread: the remote read-out. It keeps the list of unattended stations
// in the station file and reads them in turn: the main window's one-second
// timer calls PollNext once per tick, and each call either collects the result
// of the read in progress or starts the next station that is due. Q61 loggers
// publish their latest values on four HTTP pages, KTR9 profiling units their
// clock, status and latest profile through CGI pages; either kind may instead
// drop its files on an FTP server, which a TthreadTCP worker harvests.
//
// All of it runs on the caller's (user-interface) thread except the two
// workers, which are handed work only while idle and read only when done.
// The date-time "now" comes from `Now` (local) and `NowUtc` (the alerts'
// delays), which tests replace with a fake clock.
//
// The station file lives in the per-user data folder (StationFileFolder) with
// mode 0600, because it holds the stations' passwords; it is written to a
// temporary file and renamed. A file that cannot be read, or an older file
// that cannot be converted, is left as it was and reported; a later save keeps
// it under its backup name instead of overwriting it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/settings.h"
#include "terminal/comm/http_get_worker.h"
#include "terminal/comm/qr_obj_comm.h"
#include "terminal/comm/remote/alert_parameters.h"
#include "terminal/comm/remote/alerts/alert_rules.h"
#include "terminal/comm/remote/ftp_harvest.h"
#include "terminal/comm/remote/station_record.h"

namespace kvcomm {

using remote::TAlertParameters;
using remote::TCPlogStnArrRec;
using remote::TCPlogStnDynRec;
using remote::TCPlogStnRec;
using remote::TTCPlogStnArr;
using remote::TthreadTCP;

// Set when the main window is about to close: the poll and every modem or
// mail wait end at once.
extern std::atomic<bool> ProgramClosing;

class TQrTCPread {
public:
    TQrTCPread();
    // Stops the workers: each gets at most 3 s (together) to end.
    ~TQrTCPread();
    TQrTCPread(const TQrTCPread&) = delete;
    TQrTCPread& operator=(const TQrTCPread&) = delete;

    // The per-user data folder that holds the station file, with a "/" at its end.
    static std::string StationFileFolder();

    // ---- station file
    // Folder ends with "/". False for a missing, unreadable or unconvertible
    // file (the last two are reported through the prompt and LastError).
    bool LoadStations(const std::string& Folder);
    // Writes every station; fires OnBroadcast(13) afterwards whatever the result.
    bool SaveStations(const std::string& Folder);
    std::string LastError;  // why the last load or save failed

    // ---- polling: one step per timer tick. Lamp receives the status lamp's
    // colour and StationLabel the name of the station being read, when they change.
    void PollNext(uint32_t& Lamp, std::string& StationLabel, const std::string& Folder);

    static void InitStationData(TCPlogStnDynRec& Data);
    void FreeStationData(TCPlogStnDynRec& Data);
    void FreeAllStationData();
    // Rebuilds the station's list of recent files and, for a Q61 station read
    // over FTP, merges the harvested files into its daily data file; false
    // when the daily file could not be written (it is left as it was), or
    // when the newest file's newest line was left out (its stamp is no time:
    // the station's values are not its newest).
    bool ReloadStationData(int32_t Index);

    bool FtpWorkerRunning() const;
    bool HttpWorkerRunning() const;
    bool HasFtpWorker() const { return FtpWorker != nullptr; }
    // A station is being read (the HTTP worker has a request, or an FTP worker
    // exists): the station list should not change its indexes meanwhile.
    bool ReadInProgress() const;

    // ---- pages and files of the station `Current`
    // Parses `Reply` (cleared) for the page `PageStep`; Span: the time between
    // the page's oldest and newest data line, 0 when unknown. A data line
    // whose stamp is no time (page_lines.h) is left out; every other line
    // after the page's key is stored. The result is "Error" when the page's
    // newest line is left out (the page gives no values).
    int32_t ParseQ61Page(kvdata::TDateTime& Span);
    // Parses `Reply` (cleared) for the page `PageStep` and advances it.
    int32_t ParseKtr9Page();
    // The extremes of a KTR9 profile within the alert depth window, and its
    // number. A data line holding a NUL byte (damaged) is left out.
    void ScanProfileFile(int32_t Index, const std::string& Path);

    // ---- alerts (alerts/): the rules of the station `Current`, their
    // messages by SMS and e-mail, and the settings they keep.
    // 0 no limit broken, 1 above (within the warning delay), 2 warn, 3 alarm.
    // A slave against the reference station:
    int CheckRelativeAlerts();
    // Fixed limits; Send = false keeps the timing but sends nothing.
    int CheckAbsoluteAlerts(bool Send);
    // The alert settings in the settings store (under the machine for an
    // administrator, else under the user); the file that holds them is made
    // readable by its owner only, as it holds the SIM PIN.
    void LoadAlertParameters();
    void SaveAlertParameters();
    // True when every part to every number was confirmed by the modem.
    bool SendSms(const std::string& Title, const std::string& Text);
    // True when the server accepted the message (its last reply 250).
    bool SendMail(const std::string& Subject, const std::string& Text);
    // The same through the modem and server settings of `With` instead of
    // the stored ones (the test alert of the settings dialog sends with what
    // is typed there, before it is stored).
    bool SendSms(const std::string& Title, const std::string& Text, const TAlertParameters& With);
    bool SendMail(const std::string& Subject, const std::string& Text, const TAlertParameters& With);
    // One command to the GSM modem: 1 when the answer holds Expected, 2 when
    // it holds Alternative, 0 otherwise (no answer within 20 s, an error, no
    // port, the program closing). Expected empty: 1 once written.
    int ModemDialogue(const std::string& Command, const std::string& Expected, const std::string& Alternative);
    bool ModemCommand(const std::string& Command, const std::string& Expected);
    // Writes a PDU after the modem's prompt and reads the modem's echo of it:
    // true when the echo is the PDU as written, or when no echo came (a modem
    // told not to echo); false when it differs.
    bool WritePduChecked(const std::string& Pdu);
    // How a warning or alarm leaves: SendSms and SendMail unless replaced.
    std::function<bool(const std::string& Title, const std::string& Text)> SmsChannel, MailChannel;
    // A PIN the SIM refused is not offered again until the settings hold another.
    std::string RejectedPin;
    // The mail server's limits (connection, and the whole exchange), ms.
    int MailConnectMs = 20000;
    int MailTransferMs = 60000;

    // ---- fields
    bool IsAdmin = false;
    platform::Hive AlertRoot = platform::Hive::CurrentUser;
    std::string AlertKeyPath;
    TAlertParameters Alerts;
    std::unique_ptr<TQrObjComm> Modem;  // the GSM modem link of the alerts
    std::unique_ptr<TthreadTCP> FtpWorker;
    std::unique_ptr<TThreadHTTPget> HttpWorker;
    TTCPlogStnArr Stations;
    std::string Reply;
    int32_t Current = 2147483646;  // so that the first search starts at station 0
    double RefF = -999, RefT = -999, RefO2 = -999;
    bool PollActive = false;

    std::function<void(int32_t Code)> OnBroadcast;
    std::function<void()> OnChange;
    std::function<void()> OnPolled;

    // The clock of the schedules (the local wall clock unless replaced).
    std::function<kvdata::TDateTime()> Now;
    // The clock of the alerts' delays: UTC, so that a summer-time change
    // neither lengthens nor shortens them (the real one unless replaced).
    std::function<kvdata::TDateTime()> NowUtc;
    // Server ports (the stations' own services listen on the standard ones).
    int HttpPort = 80;
    int FtpPort = 21;
    TthreadTCP::Limits FtpLimits;

    // ---- changes to the list while the poll runs
    // Removes a station; a read in progress keeps to its station, or is
    // dropped when it was that station's.
    void RemoveStation(int32_t Index);
    // Drops the read in progress (its answer is ignored when it comes); the
    // station shows "NA" until it is read again.
    void DiscardRead();
    // The station being read, or -1.
    int32_t StationBeingRead() const { return ReadInProgress() && ValidCurrent() ? Current : -1; }

private:
    // The rules over the stored settings, sending through SmsChannel and
    // MailChannel, or else SendSms and SendMail.
    TAlertRules AlertRules();
    bool FModemBusy = false;
    // The modem settings of the SMS run in progress (the stored ones outside it).
    const TAlertParameters* FModemSettings = nullptr;
    const TAlertParameters& ModemSettings() const { return FModemSettings ? *FModemSettings : Alerts; }
    bool ValidCurrent() const { return Current >= 0 && Current < static_cast<int32_t>(Stations.size()); }
    bool WriteStationFile(const std::string& Path, bool KeepOld);
    void StartStation(TCPlogStnArrRec& S, uint32_t& Lamp, std::string& StationLabel);
    void CompleteQ61(TCPlogStnArrRec& S, uint32_t& Lamp, const std::string& Folder);
    void CompleteFtp(uint32_t& Lamp);
    void Changed()
    {
        if (OnChange)
            OnChange();
    }
    // The key of the newest line in a Q61 FTP station's daily file, for the
    // first merge after a start.
    std::string DailyFileKey(const TCPlogStnArrRec& S, kvdata::TDateTime Now) const;

    bool FKeepUnreadable = false;  // the station file on disk could not be read
    bool FPageNotWritten = false;  // the last Q61 page's lines could not be written to its data file
};

} // namespace kvcomm
