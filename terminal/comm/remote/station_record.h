#pragma once
// The remote read-out's station record: the part kept in the station file
// (558 bytes per station, little-endian, strings as length-prefixed short
// strings in Windows-1252) and the run-time part that is never stored.
//
// A record read from the file keeps the bytes it was read from, so that a
// station nobody changed is written back byte for byte (the unused tail of a
// short string included). A string that changed is written afresh with a
// zeroed tail, so no characters of an old password linger in the file.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "terminal/data/date_time.h"

namespace kvcomm {

namespace remote {

inline constexpr const char* kStationFileName = "KV500TCPdb.DBS";
inline constexpr std::size_t kStationRecordSize = 558;
inline constexpr std::size_t kLegacyStationRecordSize = 553;
inline constexpr uint8_t kStationRecordVersion = 2;
// Next-read time of a slave: 31 December 9999, never due on its own.
inline constexpr kvdata::TDateTime kNeverDue = 2958465.999;

// Station types (`StnType`) and relations (`StnRelation`).
inline constexpr uint8_t kTypeQ61 = 0;
inline constexpr uint8_t kTypeKtr9 = 1;
inline constexpr uint8_t kStandAlone = 0;
inline constexpr uint8_t kReference = 1;
inline constexpr uint8_t kSlave = 2;

// Read status codes (`ReadStatus`); the station list shows them by name.
enum TReadStatus : int32_t {
    rsNA = 0,
    rsOK = 1,
    rsTimeout = 2,
    rsAuthErr = 3,
    rsNoData = 4,
    rsRead = 5,
    rsWaitSamp = 6,
    rsRef = 7,
    rsAbs = 8,
    rsError = 9,
    rsFailed = 255,  // a failed request or an exception; shown and stored as 9
};
// "NA", "OK", ..., "Error"; codes above 9 read "Error".
std::string StatusText(int32_t status);

// Names shown to the user: "Q61", "KTR9" (index = `StnType`).
const char* StationTypeName(uint8_t type);

// Pages of a Q61 logger and their short names; pages of a KTR9 unit.
inline constexpr std::array<const char*, 4> kQ61Pages = {"data.htm", "dcsdata.htm", "OX1data.htm", "OX2data.htm"};
inline constexpr std::array<const char*, 4> kQ61PageNames = {"CTS", "CURR", "OX1", "OX2"};
inline constexpr std::array<const char*, 3> kKtr9Pages = {"cgi-bin/CGI_GET?showDateTime=clock",
                                                          "cgi-bin/CGI_GET?showStatus=", "dump.htm"};
inline constexpr std::array<const char*, 3> kKtr9PageNames = {"Time", "Stat", "Data"};

// Status lamp colours ($00BBGGRR).
inline constexpr uint32_t kLampReading = 0x00FFFF;
inline constexpr uint32_t kLampGood = 0x008000;
inline constexpr uint32_t kLampFailed = 0x0000FF;
inline constexpr uint32_t kLampAlert = 0x2780FF;

// The stored part of a station.
struct TCPlogStnRec {
    uint8_t StnVersion = kStationRecordVersion;
    uint8_t StnType = kTypeQ61;
    uint8_t StnRelation = kStandAlone;
    uint8_t StnUseFtp = 0;
    std::string StnName;      // up to 40 characters, unique without regard to case
    std::string StnPrefix;    // data file prefix; an FTP station's local subfolder
    std::string StnUser;      // HTTP Basic or FTP user name
    std::string StnPassword;  // never traced
    int32_t StnInterval = -1;   // minutes; -1 automatic
    int32_t StnSyncDays = 0;    // FTP: days back to fetch; 0 all
    kvdata::TDateTime StnLastRead = 0;  // 0 never
    kvdata::TDateTime StnNextRead = 0;
    int32_t StnReportedInterval = 0;
    int32_t StnLastProfile = 0;
    uint8_t StnActive = 0;
    std::string StnUrl;     // host of the station's web server, or the FTP server
    std::string StnFolder;  // local folder of the station's files

    // The bytes the record was read from (empty for a record made here).
    std::vector<unsigned char> StoredImage;
};

// The run-time part.
struct TCPlogStnDynRec {
    std::string FileStamp;
    int32_t PageStep = 0;
    int32_t ReadStatus = rsNA;
    uint8_t AlertLevel = 0;
    std::array<std::string, 4> PageKeys;
    std::array<int32_t, 4> PageResults{};
    int32_t ProfileNo = 0;
    double HiF = -1e100, HiT = -1e100, HiO2 = -1e100;
    double LoF = 1e100, LoT = 1e100, LoO2 = 1e100;
    double Voltage = -1e100;
    double ClockOffset = -1e100;
    // The alert rules' times, in UTC (0: not set).
    double ExceedStart = 0, WarnSent = 0, LastAlarm = 0;
    int32_t Reserved1 = 0, Reserved2 = -1;
    int32_t FirstShownFile = 0;
    std::vector<std::string> RecentFiles;  // newest first
    uint8_t Expanded = 0;
    // A Q61 station read over FTP: the last merge of its harvested files (at a
    // read, a start or an edit) could not write the daily file, so the next
    // read merges them again.
    bool MergePending = false;
};

struct TCPlogStnArrRec : TCPlogStnRec, TCPlogStnDynRec {};

using TTCPlogStnArr = std::vector<TCPlogStnArrRec>;

// The 558 stored bytes of a station.
void EncodeStation(const TCPlogStnRec& s, unsigned char* out);
TCPlogStnRec DecodeStation(const unsigned char* in);
// A station of the older 553-byte layout, as a version-2 record (read over
// HTTP, synchronisation depth 0).
TCPlogStnRec DecodeLegacyStation(const unsigned char* in);

} // namespace remote

} // namespace kvcomm
