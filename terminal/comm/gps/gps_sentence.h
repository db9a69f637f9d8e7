#pragma once
// NMEA 0183 GPS input: the GGA, GLL and RMC sentences that give the vessel's
// position, received on the auxiliary serial link or in UDP datagrams. The
// user chooses one sentence (the GPS header, written without "$", e.g.
// GPGGA); that sentence kind from any talker is taken (GNGGA for GPGGA).
//
// A sentence whose checksum does not match, that lacks a field, or whose
// position is out of range (degrees beyond 90 or 180, minutes of 60 or more,
// a hemisphere other than N/S or E/W) gives no position; the first rejection
// of each kind is traced. Everything else changes nothing either: another
// sentence kind, no fix, a void status.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "terminal/comm/qr_obj_comm.h"

namespace kvcomm {

// The longest text kept while waiting for the end of a sentence on the
// auxiliary link; a longer one is dropped at the next read.
constexpr std::size_t GpsBufferLimit = 150;

// The result of one parsed sentence; texts are cut to 10 characters.
struct TGpsFix {
    bool Valid = false;
    std::string Latitude, NS, Longitude, EW;
};

// The six texts the GPS panel shows: whole degrees, minutes with 4 decimals,
// and the hemisphere as received, of latitude and longitude.
struct TGpsPosition {
    std::string LatDeg, LatMin, LatNS;
    std::string LonDeg, LonMin, LonEW;
    bool operator==(const TGpsPosition&) const = default;
};

// Removes N leading comma-separated fields ("" when a field has no comma).
void SkipFields(int N, std::string& Text);

// The field parsers: Text is the sentence without its checksum.
TGpsFix ParseGga(std::string Text);
TGpsFix ParseGll(std::string Text);
TGpsFix ParseRmc(std::string Text);

// Whether Line ("$" and a sentence) is the sentence `Header` asks for: the
// header itself after the "$", or the same sentence kind from another talker.
bool GpsSentenceMatches(const std::string& Line, const std::string& Header);

// One received line (a line end at its end is taken off before the
// checksum is checked): the position to show, or nothing (not the chosen
// sentence, no valid fix, or rejected; see above).
std::optional<TGpsPosition> ParseGpsSentence(const std::string& Line, const std::string& Header);

// Takes the complete sentences out of the text read from the auxiliary link
// (Buffer, which keeps the unfinished rest): each begins with the character
// before the header and ends before its line end, whichever it is (CR LF, LF,
// CR, LF CR or CR CR LF); a header with nothing before it begins none.
// Without such a header in the buffer only the last Length(Header) + 1
// characters are kept, so that a header cut between two reads is found once
// the rest arrives. The sentences do not depend on how the text was split
// into reads.
std::vector<std::string> TakeGpsSentences(std::string& Buffer, const std::string& Header);

// One GPS step of the receive tick: reads what waits on the auxiliary link
// into Buffer (emptied first when it holds more than GpsBufferLimit
// characters) and hands each complete sentence to `sentence`; repeats while
// 50 or more bytes still wait.
void ReadGpsFromAux(TQrObjComm& Aux, std::string& Buffer, const std::string& Header,
                    const std::function<void(const std::string&)>& sentence);

// Tests: every kind of rejection is traced again once.
void ResetGpsRejectionTraces();

} // namespace kvcomm
