// Fuzz target of the station record decoder: the 558-byte record of the
// station file and the older 553-byte one. Input: the record's bytes (zeros
// where the input is short); its first byte chooses the layout as the file's
// reader does (2: the current one).
// Properties: a record nobody changed is encoded to the very bytes it was
// read from; a record made afresh from the decoded fields (no stored bytes)
// decodes to the same fields; an older record becomes a version-2 record
// whose fields survive the same round trip.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "terminal/comm/remote/station_record.h"

using namespace kvdata;
using namespace kvcomm;

using namespace remote;

namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool sameFields(const TCPlogStnRec& a, const TCPlogStnRec& b)
{
    return a.StnVersion == b.StnVersion && a.StnType == b.StnType && a.StnRelation == b.StnRelation &&
           a.StnUseFtp == b.StnUseFtp && a.StnName == b.StnName && a.StnPrefix == b.StnPrefix &&
           a.StnUser == b.StnUser && a.StnPassword == b.StnPassword && a.StnInterval == b.StnInterval &&
           a.StnSyncDays == b.StnSyncDays && sameBits(a.StnLastRead, b.StnLastRead) &&
           sameBits(a.StnNextRead, b.StnNextRead) && a.StnReportedInterval == b.StnReportedInterval &&
           a.StnLastProfile == b.StnLastProfile && a.StnActive == b.StnActive && a.StnUrl == b.StnUrl &&
           a.StnFolder == b.StnFolder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using kvfuzz::check;
    std::vector<unsigned char> record(kStationRecordSize, 0);
    std::memcpy(record.data(), data, std::min(size, record.size()));
    std::vector<unsigned char> out(kStationRecordSize);

    TCPlogStnRec s;
    if (record[0] == kStationRecordVersion) {
        s = DecodeStation(record.data());
        EncodeStation(s, out.data());
        check(out == record, "an unchanged record is written back byte for byte");
    } else {
        s = DecodeLegacyStation(record.data());
        check(s.StnVersion == kStationRecordVersion && s.StoredImage.empty(),
              "an older record becomes a new one of the current version");
    }

    TCPlogStnRec fresh = s;
    fresh.StoredImage.clear();
    EncodeStation(fresh, out.data());
    const TCPlogStnRec back = DecodeStation(out.data());
    check(sameFields(back, s), "a record written afresh reads back with the same fields");

    // A changed string is written with a zeroed tail: nothing of the old
    // text stays in the record.
    TCPlogStnRec changed = DecodeStation(out.data());
    changed.StnPassword = "x";
    EncodeStation(changed, out.data());
    const std::size_t password = 0x7F;
    check(out[password] == 1 && out[password + 1] == 'x', "a changed string is written");
    for (std::size_t i = password + 2; i < password + 41; ++i)
        check(out[i] == 0, "a changed string's tail is zeroed");
    return 0;
}
