#pragma once
// TthreadTCP: reads a station that uploads its files to an FTP server. On a
// thread of its own it logs in, finds the station's folder (named like the
// user, with the files below its "ctd" folder), walks every folder below it
// and fetches each file newer than the cut-off that is not yet present
// locally, into a local tree ordered by month:
//   KTR9: <local>/20yymm/<name>            (yymm: the name's first four characters)
//   Q61:  <local>/<sub>/yyyymm/yyyymmddhhnn_<name after its first seven characters,
//         or the whole name where that part keeps nothing before its extension>
//         when the listing gives the time of day, else <local>/<sub>/20yymm/<name>
// (sub: the last element of the server folder the file was found in).
//
// Safety: names from the server are used only when they cannot leave the
// local folder (no ".", "..", separators or control characters); folders are
// visited once and at most 16 levels deep; a file is fetched to "<name>.part"
// and takes its name only when complete. Every transfer has a connect, a
// silence and a whole-transfer limit, and a Terminate ends the transfer in
// progress through the transfer callback, deleting its partial file.
// Passwords never reach a trace line.
//
// A file the local disk does not take (its local name too long for the file
// system, no room, no right to write) is skipped with a trace line naming it,
// and the walk goes on with the files after it; the walk then does not count
// as complete (ReturnValue 0, ErrorText naming the first such file), and the
// next read tries the file again.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "terminal/data/date_time.h"

namespace kvcomm {

namespace remote {

// Time limits of the FTP worker's transfers.
struct TFtpLimits {
    int ConnectMs = 40000;    // connecting and logging in
    int IdleMs = 40000;       // silence of the server in the middle of an answer or transfer
    int TransferMs = 600000;  // one listing or one file, from its start
};

class TthreadTCP {
public:
    using Limits = TFtpLimits;

    // Starts the thread at once. Now is the date-time the cut-off counts from.
    TthreadTCP(const std::string& Host, const std::string& User, const std::string& Password,
               const std::string& LocalFolder, int32_t SyncDays, uint8_t StationType, kvdata::TDateTime Now, int Port = 21,
               Limits limits = {});
    // Terminates the walk and waits for the thread at most 3 s (the transfer
    // callback ends a transfer within about a second). A thread still running
    // then finishes on its own and deletes its partial file itself.
    ~TthreadTCP();
    TthreadTCP(const TthreadTCP&) = delete;
    TthreadTCP& operator=(const TthreadTCP&) = delete;

    void Terminate();
    // Terminates the walk and waits up to ms for the thread; a thread still
    // running then is left to finish on its own.
    void StopWithin(int ms);
    // The thread has not ended yet.
    bool Running() const;
    // Waits up to ms for the end; true when the thread has ended.
    bool WaitFor(int ms);
    // 1 after a complete walk, 0 after an error, a termination or a skipped
    // file (valid once ended).
    int ReturnValue() const;
    int32_t FileCount() const;
    // The partial file being fetched; empty between files.
    std::string CurrentFile() const;
    // What ended the walk early, or the first file it skipped, for the trace
    // (empty after a complete walk).
    std::string ErrorText() const;
    // The cut-off of a walk started at Now: yymmdd of Now - SyncDays; empty when 0.
    static std::string CutOff(kvdata::TDateTime Now, int32_t SyncDays);
    // The local name of a Q61 file whose listing gives its modification time
    // with the time of day: "abcdef_ctd01.txt" of 2024-05-08 12:34 becomes
    // "202405081234_ctd01.txt", "x_ctd03.txt" "202405081234_x_ctd03.txt".
    static std::string Q61Name(kvdata::TDateTime Modified, const std::string& ServerName);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace remote

} // namespace kvcomm
