// Fuzz target of the live graph's reader of a station's CTS data files.
// Input: the bytes of one CTS file, read on 10 May 2024 at 10:30.
// Properties: the points rise in time, each more than a tenth of a second
// after the one before, none older than the day shown and none at or below
// -900; a station without points shows the placeholder (now, 0) with
// "Turb: No data"; the file with its lines ended by any other line end gives
// the same points and texts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/lines.h"
#include "terminal/comm/remote/tcp_auto_read.h"
#include "terminal/ui/core/remote/live_graph.h"

using namespace kvdata;
using namespace kvcomm;

namespace {

const TDateTime Now = EncodeDate(2024, 5, 10) + EncodeTime(10, 30, 0, 0);

TQrTCPread& reader()
{
    static TQrTCPread* r = [] {
        kvfuzz::home();
        auto* t = new TQrTCPread;
        t->Now = [] { return Now; };
        TCPlogStnArrRec s;
        TQrTCPread::InitStationData(s);
        s.StnName = "Fuzz";
        s.StnPrefix = "st";
        s.StnFolder = kvfuzz::workFolder().string();
        s.Voltage = 12.5;
        t->Stations.push_back(s);
        return t;
    }();
    return *r;
}

struct Shown {
    std::vector<double> X, Y;
    std::string Turb, Depth;
    bool operator==(const Shown&) const = default;
};

Shown show(const std::string& file)
{
    TQrTCPread& r = reader();
    const std::string path = kvfuzz::workFolder().string() + "/st_20240510_CTS.txt";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        kvfuzz::fail("the CTS file can be written", path);
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    if (std::fclose(f) != 0 || !written)
        kvfuzz::fail("the CTS file can be written", path);
    kvui::TLiveGraph g;
    g.ReadOut = &r;
    g.AddStation(0);
    kvfuzz::check(g.Series.size() == 1, "the station is on the graph");
    const kvui::TSerieliste& s = g.Series[0];
    return {s.X, s.Y, s.TurbText, s.DepthText};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using kvfuzz::check;
    kvfuzz::prompt();
    const std::string file(reinterpret_cast<const char*>(data), size);
    const Shown shown = show(file);
    check(shown.X.size() == shown.Y.size() && !shown.X.empty(), "a line has a value for every time");
    if (shown.Turb == "Turb: No data") {
        check(shown.X.size() == 1 && shown.X[0] == Now && shown.Y[0] == 0, "no data shows the placeholder");
    } else {
        for (std::size_t i = 0; i < shown.X.size(); ++i) {
            check(Now - shown.X[i] < 1.0, "no point is older than the day shown");
            check(shown.Y[i] > -900, "no missing value is plotted");
            if (i > 0)
                check(shown.X[i] - 0.1 / 86400.0 > shown.X[i - 1], "the points rise in time");
        }
    }
    // The byte order mark that opens a text is no part of its first line: the
    // file written again keeps it, so a second mark stays where it was.
    const std::string_view bom = "\xEF\xBB\xBF";
    const bool marked = std::string_view(file).substr(0, bom.size()) == bom;
    for (const char* eol : {"\r\n", "\n", "\r", "\n\r", "\r\r\n"}) {
        std::string other = marked ? std::string(bom) : std::string();
        platform::forEachLine(file, [&](std::string_view line) {
            other += line;
            other += eol;
        });
        check(show(other) == shown, "the file with other line ends shows the same");
    }
    return 0;
}
