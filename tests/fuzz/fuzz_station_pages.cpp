// Fuzz target of the remote stations' pages: a Q61 logger's data pages and a
// KTR9 unit's clock, status and profile pages, read as the poll reads a reply.
// Input: a byte choosing the station type, page and relation, a byte for its
// automatic interval, the page key the station had, then the reply as the
// server sent it.
// Properties (framing): the reply read by its HTTP framing gives the same
// state and text whether it arrives whole or byte by byte, before and after
// the server's close, and never more bytes than came; a reply cut short is
// not read further (the poll takes nothing from it).
// (Q61): what a page adds to its data file are whole CR LF lines, comment
// lines only in a new file, then the page's data lines (beginning with a
// digit) whose time stamps read as times no more than two days ahead of the
// clock, taken from the oldest up whenever a line's time is after the last
// one stored (the key the station had, then each line added), and no other
// line; the station's key becomes the last line's time; a page whose newest
// data line is left out gives "Error"; the same reply read again adds nothing
// and takes the same values; the reply in any other line-end form, read by
// the station as it was, gives the same result, lines and values. (KTR9): a
// next read is never due within five minutes; a stored profile starts with
// its number and becomes the station's last profile; the reply in any other
// line-end form gives the same result, station and profile.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/lines.h"
#include "terminal/comm/http_get_worker.h"
#include "terminal/comm/remote/station_text.h"
#include "terminal/comm/remote/tcp_auto_read.h"

using namespace kvdata;
using namespace kvcomm;

using namespace remote;

namespace {

const TDateTime Now = EncodeDate(2024, 5, 8) + EncodeTime(12, 0, 0, 0);

std::string fileBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The reply's lines ended by each of the other line ends.
const char* const OtherLineEnds[] = {"\n", "\r", "\n\r", "\r\r\n"};

std::string withLineEnds(const std::string& text, const char* eol)
{
    std::string out;
    platform::forEachLine(text, [&](std::string_view line) {
        out += line;
        out += eol;
    });
    return out;
}

bool same(double a, double b)
{
    return a == b || (a != a && b != b);
}

// What a page takes from a reply into the station.
bool sameValues(const TCPlogStnArrRec& a, const TCPlogStnArrRec& b)
{
    return same(a.HiT, b.HiT) && same(a.LoT, b.LoT) && same(a.HiF, b.HiF) && same(a.LoF, b.LoF) &&
           same(a.HiO2, b.HiO2) && same(a.LoO2, b.LoO2) && same(a.Voltage, b.Voltage) &&
           same(a.ClockOffset, b.ClockOffset) && same(a.StnNextRead, b.StnNextRead) && a.PageStep == b.PageStep &&
           a.ProfileNo == b.ProfileNo && a.StnLastProfile == b.StnLastProfile &&
           a.StnReportedInterval == b.StnReportedInterval && a.PageKeys == b.PageKeys;
}

TQrTCPread& reader()
{
    static TQrTCPread* r = [] {
        kvfuzz::home();
        auto* t = new TQrTCPread;
        t->Now = [] { return Now; };
        return t;
    }();
    return *r;
}

void q61(TQrTCPread& r, int page, const std::string& reply)
{
    using kvfuzz::check;
    TCPlogStnArrRec& s = r.Stations[0];
    const std::string path = s.StnFolder + "/" + s.StnPrefix + "_" + s.FileStamp + "_" + kQ61PageNames[page] + ".txt";
    const TCPlogStnArrRec start = s;
    const double refsBefore[] = {r.RefT, r.RefF, r.RefO2};
    const std::string keyBefore = s.PageKeys[page];
    TDateTime span;
    r.Reply = reply;
    const int32_t result = r.ParseQ61Page(span);
    check(span >= 0, "a page's time span is not negative");
    const bool written = std::filesystem::exists(path);
    const std::string added = fileBytes(path);
    check(added.empty() || added.ends_with("\r\n"), "a page adds whole lines");
    // The page's data lines (top down), with their keys: "" for a line left
    // out, whose stamp does not read as a time or lies more than two days
    // ahead of the clock.
    const auto lines = platform::splitLines(reply);
    struct Line {
        std::string text, key;
    };
    std::vector<Line> data;
    for (std::size_t i = BodyStart(lines); i < lines.size(); ++i) {
        const std::string line = CleanLine(lines[i]);
        if (line.empty() || line[0] < '0' || line[0] > '9')
            continue;
        std::string lineKey;
        TDateTime t;
        const bool kept = ReadLineKey(line, lineKey) && ReadLineStamp(line, t) && !(t - Now > 2);
        data.push_back({line, kept ? lineKey : ""});
    }
    // What a page read to its data file adds: from its oldest data line up,
    // every line kept whose time is after the last one stored.
    std::vector<std::string> expected;
    std::string key = keyBefore;
    if (written)
        for (auto it = data.rbegin(); it != data.rend(); ++it)
            if (!it->key.empty() && it->key > key) {
                expected.push_back(it->text);
                key = it->key;
            }
    std::vector<std::string> addedData;
    for (const std::string& line : platform::splitLines(added)) {
        check(!line.empty(), "a page adds no empty line");
        if (line[0] == '#') {
            check(addedData.empty(), "comment lines come before the data lines");
            continue;
        }
        addedData.push_back(line);
    }
    check(addedData == expected, "a page adds every data line kept whose time is after the last one stored, and "
                                 "no other line");
    check(s.PageKeys[page] == key, "the station's key is the key of the last line added");
    check(!written || data.empty() || !data.front().key.empty() || result == rsError,
          "a page whose newest line is left out gives \"Error\"");

    const TCPlogStnArrRec read = s;
    const double refs[] = {r.RefT, r.RefF, r.RefO2};
    r.Reply = reply;
    r.ParseQ61Page(span);
    check(fileBytes(path) == added, "the same page read again adds nothing");
    check(sameValues(s, read) && same(r.RefT, refs[0]) && same(r.RefF, refs[1]) && same(r.RefO2, refs[2]),
          "the same page read again gives the same values");
    for (const char* eol : OtherLineEnds) {
        s = start;
        r.RefT = refsBefore[0];
        r.RefF = refsBefore[1];
        r.RefO2 = refsBefore[2];
        std::remove(path.c_str());
        r.Reply = withLineEnds(reply, eol);
        check(r.ParseQ61Page(span) == result, "a page with other line ends gives the same result");
        check(fileBytes(path) == added, "the same page with other line ends adds the same lines");
        check(sameValues(s, read) && same(r.RefT, refs[0]) && same(r.RefF, refs[1]) && same(r.RefO2, refs[2]),
              "the same page with other line ends gives the same values");
    }
}

void ktr9(TQrTCPread& r, const std::string& reply)
{
    using kvfuzz::check;
    TCPlogStnArrRec& s = r.Stations[0];
    const TCPlogStnArrRec start = s;
    const int step = s.PageStep;
    const double nextBefore = s.StnNextRead;
    const std::string profilePath =
        s.StnFolder + "/" + s.StnPrefix + "_" + FormatStamp(Now, "yyyymmdd_hhnnss") + ".txt";
    std::remove(profilePath.c_str());
    r.Reply = reply;
    const int32_t result = r.ParseKtr9Page();
    if (s.StnNextRead != nextBefore)
        check(s.StnNextRead >= Now + 4.99 / 1440, "a next read is never due within five minutes");
    const std::string profile = fileBytes(profilePath);
    if (step == 2 && result == rsOK) {
        check(profile.starts_with("#Profile: " + std::to_string(s.ProfileNo) + "\r\n"),
              "a stored profile starts with its number");
        check(s.StnLastProfile == s.ProfileNo, "a stored profile is the station's last");
    }
    const TCPlogStnArrRec read = s;
    for (const char* eol : OtherLineEnds) {
        s = start;
        std::remove(profilePath.c_str());
        r.Reply = withLineEnds(reply, eol);
        check(r.ParseKtr9Page() == result, "a page with other line ends gives the same result");
        check(sameValues(s, read), "a page with other line ends gives the same station values");
        check(fileBytes(profilePath) == profile, "a page with other line ends stores the same profile");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::Input in(data, size);
    const uint8_t how = in.byte();
    const int8_t interval = int8_t(in.byte());
    const std::string key = in.piece(40);
    const std::string reply = in.rest();

    TQrTCPread& r = reader();
    kvfuzz::prompt();
    r.Stations.clear();
    TCPlogStnArrRec s;
    TQrTCPread::InitStationData(s);
    s.StnType = (how & 1) ? kTypeKtr9 : kTypeQ61;
    s.StnRelation = (how & 8) ? kReference : kStandAlone;
    s.StnName = "Fuzz";
    s.StnPrefix = "ST";
    s.StnFolder = kvfuzz::workFolder().string();
    s.StnInterval = interval;
    s.StnReportedInterval = interval & 0x3F;
    s.StnLastProfile = (how >> 4) & 3;
    s.FileStamp = "20240508";
    const int page = (how >> 1) & 3;
    s.PageStep = page;
    s.PageKeys[page] = key;
    r.Stations.push_back(s);
    r.Current = 0;

    // The reply as the HTTP worker reads it: whole or byte by byte alike.
    THttpReply whole, bytewise;
    whole.Add(reply);
    for (const char c : reply)
        bytewise.Add(std::string_view(&c, 1));
    kvfuzz::check(whole.State() == bytewise.State() && whole.Text() == bytewise.Text(),
                  "a reply arriving byte by byte reads as one arriving whole");
    whole.Closed();
    bytewise.Closed();
    kvfuzz::check(whole.State() == bytewise.State() && whole.Text() == bytewise.Text() && whole.Why() == bytewise.Why(),
                  "a reply arriving byte by byte reads as one arriving whole, after the close");
    kvfuzz::check(whole.Text().size() <= reply.size(), "the framing adds no bytes");
    if (whole.State() == THttpReply::Cut)
        return 0;
    if (how & 1)
        ktr9(r, whole.Text());
    else
        q61(r, page, whole.Text());
    return 0;
}
