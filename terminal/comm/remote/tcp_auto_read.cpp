/*
 * Keeps the list of remote stations and reads them one at a time. LoadStations decodes the station
 * file into `Stations`, converting the older record layout in place, and SaveStations writes it
 * back through a temporary file. PollNext is called once per tick and acts as a small state
 * machine. If an HTTP read is busy, it collects the page and either starts the next page or
 * finishes the station. If an FTP worker exists, it waits for it and then collects it. Otherwise
 * it starts the next station that is due, in round-robin order. `Current` is the shared state that
 * ties a worker's answer to its station, and `Reply` carries each page's text to the parsers.
 */
#include "terminal/comm/remote/tcp_auto_read.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/trace.h"
#include "terminal/comm/remote/station_text.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/settings_keys.h"

using namespace kvdata;

namespace kvcomm {

using namespace remote;

// Nothing in this file sets the flag; it starts false.
std::atomic<bool> ProgramClosing{false};

namespace {

// 64 << 20 bytes, that is 67,108,864, is the most ReadWholeFile may read of the station file.
constexpr std::size_t kStationFileLimit = 64u << 20;

// Owner-only access for a file that holds passwords.
void restrictToOwner(const std::string& path)
{
    // Acts only when a group or other permission bit is set; masking with 0700 keeps just the
    // owner's bits, so a file at 0644 becomes 0600.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0)
        ::chmod(path.c_str(), st.st_mode & 0700);
}

} // namespace

TQrTCPread::TQrTCPread()
{
    // The one HTTP worker is reused for every station and lives as long as this object; PollNext
    // dereferences it without a null check.
    HttpWorker = std::make_unique<TThreadHTTPget>(40000, 40000);
    // Where the alert settings live: under the machine when running as the
    // administrator, else under the user.
    {
        platform::Registry machine(platform::Hive::LocalMachine);
        // The key path depends on whether the machine hive holds Wow6432Key; a non-administrator
        // recomputes it below with false.
        AlertKeyPath = settings::AlertKeyPath(machine.keyExists(std::string("\\") + settings::Wow6432Key));
    }
    platform::trace("TestAdmin");
    // Type 2 counts as administrator, and types 1 and 3 do not. Any other value falls back to
    // probing: IsAdmin is true only if the alert key under the machine opens with the flag set,
    // and then the test value 0 is written there.
    switch (GetElevationType()) {
    case 2: IsAdmin = true; break;
    case 1:
    case 3: IsAdmin = false; break;
    default: {
        platform::Registry machine(platform::Hive::LocalMachine);
        IsAdmin = machine.openKey(AlertKeyPath, true);
        if (IsAdmin)
            Write(machine, settings::AlertTestVal, 0);
        break;
    }
    }
    if (IsAdmin) {
        AlertRoot = platform::Hive::LocalMachine;
        platform::Registry machine(platform::Hive::LocalMachine);
        // The administrator also opens the store key under the machine, with the same flag the
        // probe used.
        machine.openKey(std::string("\\") + settings::StoreKey + "\\", true);
        platform::trace("FullAdmin");
    } else {
        AlertRoot = platform::Hive::CurrentUser;
        AlertKeyPath = settings::AlertKeyPath(false);
        platform::trace("NotAdmin");
    }
    Reply.clear();
    // Because this is at least n-1 for any list size, the first round-robin step wraps to index 0,
    // and ValidCurrent stays false until a station is started.
    Current = 2147483646;
    Modem = std::make_unique<TQrObjComm>(this);
    Modem->SetUseIP(false);
    Modem->SetParity('n');
    Modem->SetWlen(8);
    // StartStation resets these to -999 before each reference read, and CompleteQ61 then tests
    // them with IsMissing.
    RefF = RefT = RefO2 = -999;
    Now = [] { return LocalNow(); };
    NowUtc = [] { return NowUTC(); };
}

TQrTCPread::~TQrTCPread()
{
    // The HTTP worker is told to end before the FTP wait starts, so both wind down during the same
    // time budget.
    Modem.reset();
    if (HttpWorker)
        HttpWorker->Terminate();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Gives the milliseconds left until the deadline, clamped at 0; a deadline passed by 200 ms
    // gives 0.
    const auto left = [&] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<int64_t>(0, ms.count()));
    };
    if (FtpWorker) {
        FtpWorker->StopWithin(left());
        FtpWorker.reset();
    }
    HttpWorker.reset();  // its thread leaves at once once terminated (its waits are cancelled)
}

std::string TQrTCPread::StationFileFolder()
{
    return platform::userDataFolder();
}

// ---- station file -----------------------------------------------------------

void TQrTCPread::InitStationData(TCPlogStnDynRec& Data)
{
    // Resets only the dynamic part; the fields decoded from the file live in the TCPlogStnRec
    // base, which this assignment does not touch.
    Data = TCPlogStnDynRec{};
}

void TQrTCPread::FreeStationData(TCPlogStnDynRec& Data)
{
    // Only the list of recent files is released; the rest of the record stays as it is.
    Data.RecentFiles.clear();
}

void TQrTCPread::FreeAllStationData()
{
    for (auto& s : Stations)
        FreeStationData(s);
}

bool TQrTCPread::LoadStations(const std::string& Folder)
{
    // The list is emptied first, so every early return leaves no stations loaded.
    FreeAllStationData();
    Stations.clear();
    LastError.clear();
    FKeepUnreadable = false;
    const std::string path = IncludeTrailingPathDelimiter(Folder) + kStationFileName;
    // A missing file is not an error: there is no message, and FKeepUnreadable stays false, so the
    // next save simply creates the file.
    if (!FileExists(path))
        return false;
    // Setting FKeepUnreadable makes the next SaveStations move the unread file to its backup name
    // instead of overwriting it.
    const auto refuse = [&](const std::string& text) {
        Stations.clear();
        FKeepUnreadable = true;
        LastError = text;
        platform::trace(text);
        platform::showError(text);
        return false;
    };
    std::string bytes, why;
    if (!ReadWholeFile(path, bytes, kStationFileLimit, &why))
        return refuse("The station file " + path + " could not be read (" + why +
                      "). It was left as it is; no stations are loaded.");
    // Permissions are tightened as soon as the file has been read, even if its contents are
    // refused afterwards.
    restrictToOwner(path);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto takeRecords = [&](std::size_t size, TCPlogStnRec (*decode)(const unsigned char*)) {
        // Callers check beforehand that the size is a whole multiple of `size`, so each record
        // read stays inside `bytes`.
        for (std::size_t at = 0; at < bytes.size(); at += size) {
            TCPlogStnArrRec s;
            static_cast<TCPlogStnRec&>(s) = decode(p + at);
            if (s.StnRelation == kSlave)
                s.StnNextRead = kNeverDue;  // slaves are read after their reference only
            // The record is passed as its TCPlogStnDynRec base, so the decoded fields survive the
            // reset.
            InitStationData(s);
            Stations.push_back(std::move(s));
        }
    };
    // An empty file counts as the current layout with zero stations; a non-empty file is current
    // only if its first byte equals kStationRecordVersion, and anything else is taken as the older
    // layout.
    if (bytes.empty() || p[0] == kStationRecordVersion) {
        if (bytes.size() % kStationRecordSize != 0)
            return refuse("The station file " + path + " is damaged (its size, " + std::to_string(bytes.size()) +
                          " bytes, is not a whole number of station records). It was left as it is; no stations "
                          "are loaded.");
        takeRecords(kStationRecordSize, DecodeStation);
        // The result of ReloadStationData is ignored here; a station whose data cannot be merged
        // is still loaded.
        for (std::size_t i = 0; i < Stations.size(); ++i)
            ReloadStationData(static_cast<int32_t>(i));
        return true;
    }
    // The older layout of 553-byte records: converted into a new file, the old
    // one kept under its backup name. Nothing changes on disk unless the whole
    // file was read and the new one written.
    if (bytes.size() % kLegacyStationRecordSize != 0)
        return refuse("The station file " + path + " is in the older layout and could not be converted (its size, " +
                      std::to_string(bytes.size()) + " bytes, is not a whole number of records). It was left as it "
                      "is; no stations are loaded.");
    takeRecords(kLegacyStationRecordSize, DecodeLegacyStation);
    // KeepOld set to true moves the old-layout file to its backup name when the new file is
    // committed.
    const bool written = WriteStationFile(path, true);
    // The broadcast fires whether or not the write succeeded.
    if (OnBroadcast)
        OnBroadcast(13);
    if (!written)
        return refuse("The station file " + path + " is in the older layout and could not be converted (" + LastError +
                      "). It was left as it is; no stations are loaded.");
    platform::trace("Station file converted to the current layout: " + path);
    return true;
}

bool TQrTCPread::WriteStationFile(const std::string& Path, bool KeepOld)
{
    SafeFile f(Path);
    f.setPermissions(0600);
    // Zero stations give an empty file, which LoadStations accepts as the current layout.
    std::vector<unsigned char> bytes(Stations.size() * kStationRecordSize);
    for (std::size_t i = 0; i < Stations.size(); ++i)
        EncodeStation(Stations[i], bytes.data() + i * kStationRecordSize);
    // Each step runs only if the one before it succeeded. commit receives Path when KeepOld is
    // set, and an empty string otherwise; the first failure's text goes to LastError.
    const bool ok = f.open() && f.write(bytes.data(), bytes.size()) && f.finish() && f.commit(KeepOld ? Path : "");
    if (!ok)
        LastError = f.error();
    return ok;
}

bool TQrTCPread::SaveStations(const std::string& Folder)
{
    LastError.clear();
    const std::string path = IncludeTrailingPathDelimiter(Folder) + kStationFileName;
    // A station file that could not be read at the load is not overwritten:
    // it keeps its backup name.
    const bool keep = FKeepUnreadable && FileExists(path);
    const bool ok = WriteStationFile(path, keep);
    if (ok && keep) {
        // Cleared only after a successful write, so later saves overwrite the file normally.
        FKeepUnreadable = false;
        platform::trace("The station file that could not be read was kept under its backup name, beside " + path);
    }
    if (!ok)
        platform::trace("The station file " + path + " could not be written: " + LastError);
    if (OnBroadcast)
        OnBroadcast(13);
    return ok;
}

// ---- workers -------------------------------------------------------------------

bool TQrTCPread::FtpWorkerRunning() const
{
    return FtpWorker && FtpWorker->Running();
}

bool TQrTCPread::HttpWorkerRunning() const
{
    return HttpWorker && !HttpWorker->Terminated();
}

bool TQrTCPread::ReadInProgress() const
{
    // An FTP worker counts until CompleteFtp frees it, even after its thread has finished.
    return (HttpWorker && HttpWorker->FBusy) || FtpWorker != nullptr;
}

void TQrTCPread::DiscardRead()
{
    // Does nothing when no read is running or `Current` points at no station.
    if (!ReadInProgress() || !ValidCurrent())
        return;
    Stations[Current].ReadStatus = rsNA;
    Stations[Current].PageStep = 0;
    // The answer finds no station to go to and is dropped; the next search
    // starts again at the first station.
    Current = -1;
    Changed();
}

void TQrTCPread::RemoveStation(int32_t Index)
{
    // `n` is the size before the erase; the index adjustment below compares against it.
    const auto n = static_cast<int32_t>(Stations.size());
    if (Index < 0 || Index >= n)
        return;
    // The read is dropped before the erase, so its answer cannot land on the station that moves
    // into this slot.
    if (StationBeingRead() == Index)
        DiscardRead();
    FreeStationData(Stations[Index]);
    Stations.erase(Stations.begin() + Index);
    // The read in progress, and the round robin, stay with their station.
    if (Current >= 0 && Current < n) {
        // With Current 3 and Index 1, Current becomes 2, which is the same station. An idle
        // Current equal to Index moves back by one, so the next search starts at the station that
        // slid into its place; removing station 0 gives -1, and the search restarts at 0.
        if (Current > Index || (Current == Index && !ReadInProgress()))
            --Current;
    }
}

// ---- polling ---------------------------------------------------------------------

void TQrTCPread::PollNext(uint32_t& Lamp, std::string& StationLabel, const std::string& Folder)
{
    // Nothing is read until PollActive is set.
    if (!PollActive)
        return;
    const TDateTime now = Now();

    // 1. An HTTP read in progress.
    if (HttpWorker->FBusy) {
        // The worker counts as finished with its request only once it is suspended.
        if (!HttpWorker->Suspended())
            return;  // the request is still running
        if (!HttpWorker->FDone) {
            // The connect did not succeed: try again in a minute.
            HttpWorker->TakeReply(Reply);
            if (ValidCurrent()) {
                Stations[Current].ReadStatus = rsFailed;
                Stations[Current].StnNextRead = TruncToMinute(now) + MinutesToDays(1);
                Lamp = kLampFailed;
            }
            Changed();
            return;
        }
        HttpWorker->TakeReply(Reply);
        // This is where the answer of a discarded read is consumed and dropped.
        if (!ValidCurrent())
            return;
        TCPlogStnArrRec& S = Stations[Current];
        // A reply that did not arrive whole is a failed read: nothing of it is
        // stored or taken as a value, and the page's key stays, so the next
        // read fetches its lines again.
        const bool cut = HttpWorker->ReplyCut();
        if (cut) {
            platform::trace("Station " + S.StnName + ": " + HttpWorker->FPath + ": " + HttpWorker->CutReason() +
                            "; nothing is taken from it");
            Reply.clear();
        }
        if (S.StnType == kTypeQ61) {
            TDateTime span = 0;
            // ParseQ61Page is not called for a cut reply, so it has no effect on the page's stored
            // lines.
            const int32_t r = cut ? rsError : ParseQ61Page(span);
            if (r == rsOK && span > 0)
                S.StnReportedInterval = RoundHalfEven(span * 1440);
            // PageStep runs from 0 to 3 over the four pages; once it reaches 4, CompleteQ61
            // finishes the station.
            if (S.PageStep >= 0 && S.PageStep <= 3)
                S.PageResults[S.PageStep] = r;
            S.PageStep += 1;
            Changed();
            if (S.PageStep <= 3) {
                Reply = " ";
                HttpWorker->FPath = kQ61Pages[S.PageStep];
                HttpWorker->Start();
            } else {
                CompleteQ61(S, Lamp, Folder);
            }
        } else {
            // ParseKtr9Page advances PageStep itself, so the check below sees the page that would
            // come next.
            const int32_t r = cut ? rsError : ParseKtr9Page();
            // Another page follows after the clock page and after a status page
            // that announced a new profile; a refused login or an empty answer
            // ends the read as much as an error does.
            if ((r == rsOK || r == rsRead) && S.PageStep <= 2) {
                Reply = " ";
                HttpWorker->FPath = kKtr9Pages[S.PageStep];
                HttpWorker->Start();
            } else {
                S.StnLastRead = now;
                S.ReadStatus = r;
                // With a negative interval, the next read is at least five minutes away. Otherwise
                // it moves forward one interval from the scheduled time, but never to a time
                // before now.
                if (S.StnInterval < 0)
                    S.StnNextRead = TruncToMinute(std::max(S.StnNextRead, now + MinutesToDays(5)));
                else
                    S.StnNextRead = TruncToMinute(std::max(now, S.StnNextRead + MinutesToDays(S.StnInterval)));
                // A station waiting for a sample still lights the good lamp.
                Lamp = r == rsOK || r == rsWaitSamp ? kLampGood : kLampFailed;
                // Only a fully successful read reloads the files and checks the fixed limits, with
                // sending allowed.
                if (r == rsOK) {
                    ReloadStationData(Current);
                    if (!S.RecentFiles.empty())
                        ScanProfileFile(Current, S.RecentFiles.front());
                    S.AlertLevel = static_cast<uint8_t>(CheckAbsoluteAlerts(true));
                    if (S.AlertLevel != 0) {
                        S.ReadStatus = rsAbs;
                        Lamp = kLampAlert;
                    }
                }
                SaveStations(Folder);
                if (OnPolled)
                    OnPolled();
                Changed();
            }
        }
        Changed();
        return;
    }

    // 2. An FTP read: wait for its end.
    if (FtpWorker) {
        // Once the worker has stopped, CompleteFtp takes its result and frees it.
        if (FtpWorker->Running())
            return;
        CompleteFtp(Lamp);
        return;
    }

    // 3. Idle: start the next station that is due, round robin.
    const int32_t n = static_cast<int32_t>(Stations.size());
    // Takes at most n steps, starting just after `Current` and wrapping past the last station.
    // With n=3 and Current=1, it checks stations 2, 0 and 1 and starts the first active one that
    // is overdue.
    for (int32_t k = 0; k < n; ++k) {
        Current = (Current < 0 || Current >= n - 1) ? 0 : Current + 1;
        TCPlogStnArrRec& S = Stations[Current];
        // The read time must be strictly later than StnNextRead.
        if (S.StnActive != 0 && now > S.StnNextRead) {
            StartStation(S, Lamp, StationLabel);
            break;
        }
    }
}

void TQrTCPread::CompleteQ61(TCPlogStnArrRec& S, uint32_t& Lamp, const std::string& Folder)
{
    const TDateTime now = Now();
    S.StnLastRead = now;
    // Values of 250 or more are kept as they are; anything lower starts as rsNoData.
    if (S.ReadStatus < 250)
        S.ReadStatus = rsNoData;
    // Starting from rsNoData, page results {OK, NoData, Error, OK} give OK, then OK, then Error,
    // and the final OK changes nothing. An OK only lifts NoData, while any result other than OK or
    // NoData overwrites the status.
    for (const int32_t r : S.PageResults) {
        if (r == rsOK) {
            if (S.ReadStatus == rsNoData)
                S.ReadStatus = rsOK;
        } else if (r != rsNoData) {
            S.ReadStatus = r;
        }
    }
    if (S.ReadStatus == rsOK) {
        Lamp = kLampGood;
        bool scheduleA = true;
        // A slave is compared with the reference values and is not read again until a reference
        // read makes it due.
        if (S.StnRelation == kSlave) {
            S.StnNextRead = kNeverDue;
            S.AlertLevel = static_cast<uint8_t>(CheckRelativeAlerts());
            if (S.AlertLevel != 0) {
                S.ReadStatus = rsRef;
                Lamp = kLampAlert;
            }
            scheduleA = false;
        } else if (S.StnRelation == kReference) {
            S.AlertLevel = 0;
            // If the reference gave any value, every slave becomes due now and is picked up by the
            // next idle searches.
            if (!IsMissing(RefT) || !IsMissing(RefF) || !IsMissing(RefO2)) {
                for (auto& slave : Stations)
                    if (slave.StnRelation == kSlave)
                        slave.StnNextRead = now;
            } else {
                S.ReadStatus = rsRef;
                Lamp = kLampAlert;
            }
        } else {
            S.AlertLevel = static_cast<uint8_t>(CheckAbsoluteAlerts(true));
            if (S.AlertLevel != 0) {
                S.ReadStatus = rsAbs;
                Lamp = kLampAlert;
            }
        }
        // With a negative interval, the next read follows 0.8 × the reported interval, but no
        // sooner than five minutes: 30 gives 24 minutes, and 0 gives 5.
        if (scheduleA) {
            if (S.StnInterval < 0)
                S.StnNextRead = TruncToMinute(
                    std::max(now + MinutesToDays(0.8 * S.StnReportedInterval), now + MinutesToDays(5)));
            else
                S.StnNextRead = TruncToMinute(std::max(S.StnNextRead + MinutesToDays(S.StnInterval), now));
        }
    } else {
        Lamp = kLampFailed;
        // A failed read forgets the reported interval, so a later negative-interval schedule falls
        // back to the five-minute floor until a page reports a span again.
        S.StnReportedInterval = 0;
        S.StnNextRead = TruncToMinute(now) + MinutesToDays(5);
    }
    SaveStations(Folder);
    if (OnPolled)
        OnPolled();
    Changed();
}

void TQrTCPread::CompleteFtp(uint32_t& Lamp)
{
    const TDateTime now = Now();
    // For a discarded read, only the worker is freed.
    if (ValidCurrent()) {
        TCPlogStnArrRec& S = Stations[Current];
        S.StnLastRead = now;
        // Only a return value of 1 counts as success.
        S.ReadStatus = FtpWorker->ReturnValue() == 1 ? rsOK : rsError;
        S.StnNextRead = TruncToMinute(std::max(S.StnNextRead, now + MinutesToDays(1)));
        // Files fetched but not merged into the daily file make the read fail
        // as a fetch that failed does; the next read merges them again.
        if ((FtpWorker->FileCount() > 0 || S.MergePending) && !ReloadStationData(Current))
            S.ReadStatus = rsError;
        Lamp = S.ReadStatus == rsOK || S.ReadStatus == rsWaitSamp ? kLampGood : kLampFailed;
        if (S.StnType == kTypeKtr9) {
            if (!S.RecentFiles.empty())
                ScanProfileFile(Current, S.RecentFiles.front());
            // Alerts are sent only when the profile number differs from the one seen at the last
            // FTP read, so the same profile is not reported twice.
            S.AlertLevel = static_cast<uint8_t>(CheckAbsoluteAlerts(S.StnLastProfile != S.ProfileNo));
            if (S.AlertLevel != 0) {
                S.ReadStatus = rsAbs;
                Lamp = kLampAlert;
            }
        }
        S.StnLastProfile = S.ProfileNo;
    }
    // Freeing the worker is what ends ReadInProgress for an FTP station.
    FtpWorker.reset();
    Changed();
}

void TQrTCPread::StartStation(TCPlogStnArrRec& S, uint32_t& Lamp, std::string& StationLabel)
{
    const TDateTime now = Now();
    if (S.StnUseFtp == 1) {
        FtpWorker = std::make_unique<TthreadTCP>(S.StnUrl, S.StnUser, S.StnPassword,
                                                 IncludeTrailingPathDelimiter(S.StnFolder) + S.StnPrefix,
                                                 S.StnSyncDays, S.StnType, now, FtpPort, FtpLimits);
        S.ReadStatus = rsRead;
        S.PageStep = 2;
        StationLabel = S.StnName;
        Lamp = kLampReading;
        // The next read of an FTP station is scheduled when it starts, one interval ahead, or five
        // minutes if the interval is negative.
        S.StnNextRead = TruncToMinute(now) + MinutesToDays(S.StnInterval < 0 ? 5 : S.StnInterval);
    } else {
        try {
            // The reference values are reset so that CompleteQ61 can tell whether this read
            // supplied any.
            if (S.StnRelation == kReference)
                RefT = RefF = RefO2 = -999;
            StationLabel = S.StnName;
            Lamp = kLampReading;
            HttpWorker->SetTarget(S.StnUrl, S.StnUser, S.StnPassword);
            HttpWorker->SetPort(HttpPort);
            // The stamp is renewed when it is empty or comes from an earlier year or month than
            // now, so one stamp serves a whole month.
            if (S.FileStamp.empty() || S.FileStamp.substr(0, 6) != FormatStamp(now, "yyyymm"))
                S.FileStamp = FormatStamp(now, "yyyymmdd_hhnnss");
            if (S.StnType == kTypeQ61) {
                S.PageStep = 0;
                S.PageResults = {};
                S.ReadStatus = rsRead;
                // Set to the current minute; CompleteQ61 moves it forward from here.
                S.StnNextRead = TruncToMinute(now);
                Changed();
                Reply = " ";
                HttpWorker->FPath = kQ61Pages[0];
                HttpWorker->Start();
            } else {
                S.StnNextRead = TruncToMinute(now) + MinutesToDays(S.StnInterval < 0 ? 10 : S.StnInterval);
                S.ReadStatus = rsRead;
                // The clock page, page 0, is fetched only while the clock offset is unknown.
                S.PageStep = IsMissing(S.ClockOffset) ? 0 : 1;
                S.ProfileNo = 0;
                Changed();
                Reply = " ";
                HttpWorker->FPath = kKtr9Pages[S.PageStep];
                HttpWorker->Start();
            }
        } catch (const std::exception& e) {
            platform::trace("Station " + S.StnName + ": " + e.what());
            // If setting up or starting the request throws, the station is marked failed and is
            // tried again one minute later.
            S.ReadStatus = rsFailed;
            Lamp = kLampFailed;
            S.StnNextRead = TruncToMinute(now) + MinutesToDays(1);
        }
    }
    Changed();
}

// ---- alerts ----------------------------------------------------------------

TAlertRules TQrTCPread::AlertRules()
{
    // The rules are built anew for each check over the stored `Alerts`, so changed settings apply
    // at the next check.
    return TAlertRules(
        Alerts, NowUtc,
        [this](const std::string& Title, const std::string& Text) {
            return SmsChannel ? SmsChannel(Title, Text) : SendSms(Title, Text);
        },
        [this](const std::string& Title, const std::string& Text) {
            return MailChannel ? MailChannel(Title, Text) : SendMail(Title, Text);
        });
}

int TQrTCPread::CheckRelativeAlerts()
{
    // Returns 0 when no station is current, for example after DiscardRead.
    if (!ValidCurrent())
        return 0;
    return AlertRules().CheckRelative(Stations[Current], RefT, RefF, RefO2);
}

int TQrTCPread::CheckAbsoluteAlerts(bool Send)
{
    if (!ValidCurrent())
        return 0;
    return AlertRules().CheckAbsolute(Stations[Current], Send);
}

} // namespace kvcomm
