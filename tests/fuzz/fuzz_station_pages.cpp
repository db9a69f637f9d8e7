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
// lines only in a new file, data lines beginning with a digit whose time
// stamps read as times, with rising keys (their times) above the key the
// station had, which becomes the key of the last line added; the lines added
// follow on from the lines stored before with no line left out between them
// (apart from comments, markup, and lines whose times the lines added below
// them have reached, and the lines below such a line);
// where every other data line of the page (at least two)
// has one number of values, or writes its stamp's separators alike, a line
// added does so too; the same reply read again adds nothing and takes the
// same values; the reply in any other line-end form, read by the station as
// it was, gives the same result, lines and values. (KTR9): a next read is
// never due within five minutes; a stored profile starts with its number and
// becomes the station's last profile; the reply in any other line-end form
// gives the same result, station and profile.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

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
    const std::string added = fileBytes(path);
    check(added.empty() || added.ends_with("\r\n"), "a page adds whole lines");
    // The page's data lines (top down) with their keys ("" when the stamp
    // does not read), and what is left when they are taken away.
    const auto lines = platform::splitLines(reply);
    struct Line {
        std::string text, key;
    };
    std::vector<Line> data;
    for (std::size_t i = BodyStart(lines); i < lines.size(); ++i) {
        const std::string line = CleanLine(lines[i]);
        std::string lineKey;
        if (!line.empty() && line[0] >= '0' && line[0] <= '9')
            data.push_back({line, ReadLineKey(line, lineKey) ? lineKey : ""});
    }
    // Whether every other data line of the page than the one at `k`, two at
    // least, gives the same `what`; and that value.
    const auto othersAgree = [&](std::size_t k, auto what, auto& value) {
        int n = 0;
        for (std::size_t j = 0; j < data.size(); ++j) {
            if (j == k || data[j].key.empty())
                continue;
            const auto v = what(data[j].text);
            if (n++ > 0 && v != value)
                return false;
            value = v;
        }
        return n >= 2;
    };
    // Whether a line added, at `k`, follows on with no line left out before
    // it: from the lines stored before (the first line added: the data line
    // below it, if any, is not after the station's key), or from the line
    // added before it, at `below` (a line between them has a time not after
    // that one's, or lies below such a line: among the times stored).
    const auto followsOn = [&](std::size_t k, std::size_t below) {
        if (below == data.size())
            return k + 1 == data.size() || (!data[k + 1].key.empty() && data[k + 1].key <= keyBefore);
        const std::string& low = data[below].key;
        bool among = false;
        for (std::size_t j = k + 1; j < below && !among; ++j) {
            among = !data[j].key.empty() && data[j].key <= low;
            if (!among)
                return false;
        }
        return true;
    };
    std::string key = keyBefore;
    bool isData = false;
    std::size_t next = data.size();  // the data lines not yet matched lie above this one
    for (const std::string& line : platform::splitLines(added)) {
        check(!line.empty(), "a page adds no empty line");
        if (line[0] == '#') {
            check(!isData, "comment lines come before the data lines");
            continue;
        }
        check(line[0] >= '0' && line[0] <= '9', "a data line begins with a digit");
        std::string lineKey;
        check(ReadLineKey(line, lineKey), "a data line's time stamp reads as a time");
        check(lineKey > key, "data lines are added with rising keys above the station's");
        // The page's line it is (of lines alike, one that follows on).
        std::size_t k = next;
        while (k-- > 0 && (data[k].text != line || !followsOn(k, next))) {
        }
        check(k < next, "a line added is a data line of the page above the one added before, and no line "
                        "is left out before it");
        next = k;
        int32_t count = 0;
        check(!othersAgree(k, CountValues, count) || CountValues(line) == count,
              "a line added has as many values as every other data line of the page has");
        for (const std::size_t p : {4, 7, 10, 13, 16}) {
            char sep = 0;
            check(!othersAgree(k, [p](const std::string& t) { return t[p]; }, sep) || line[p] == sep,
                  "a line added writes its stamp's separators as every other data line does");
        }
        key = lineKey;
        isData = true;
    }
    check(s.PageKeys[page] == key, "the station's key is the key of the last line added");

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
