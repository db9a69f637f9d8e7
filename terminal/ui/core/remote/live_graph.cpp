/*
 * Builds per-station turbidity lines for a graph from station data files on disk, with the latest
 * turbidity, depth and voltage texts and the axis ranges over all lines. AddStation gives a
 * station a slot, or reuses the slot that has the same name, and then calls LoadSeries. LoadSeries
 * reads that slot's files, trims points older than Window, appends newer points and finishes with
 * RescaleAxes. RefreshAll repeats LoadSeries for every slot. The clock is ReadOut->Now when set,
 * so the window and the axes follow the read-out's time.
 */
#include "terminal/ui/core/remote/live_graph.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>

#include "platform/lines.h"
#include "platform/text.h"
#include "terminal/comm/remote/station_text.h"
#include "terminal/comm/remote/tcp_auto_read.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/sensor_mask.h"

using namespace kvdata;
using namespace kvcomm;

namespace kvui {

using namespace remote;

// Indexed by slot number, one colour per slot up to kMaxStations.
const uint32_t TLiveGraph::kSlotColours[kMaxStations] = {0x0000FF, 0x008000, 0xFF0000, 0x808080, 0x800080,
                                                         0x808000, 0x800000, 0x000080, 0x00FFFF, 0xFFFFFF};

namespace {

// One tenth of a second in days; a point no later than this after the last point is not appended.
constexpr double kTenthSecond = 0.1 / 86400.0;

std::string fixed(double v, int decimals)
{
    // Fixed decimals with the local decimal separator.
    return LocalizeDecimalSeparator(FormatFixed(v, decimals));
}

} // namespace

bool LiveLineTime(const std::string& Line, TDateTime& T)
{
    const int year = NumberAt(Line, 1, 4, 1900), month = NumberAt(Line, 6, 2, 1), day = NumberAt(Line, 9, 2, 1);
    const int hour = NumberAt(Line, 12, 2, 0), minute = NumberAt(Line, 15, 2, 0), second = NumberAt(Line, 18, 2, 0);
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, 0, time))
        return false;
    // A negative date carries its time as a subtraction. Example: date -2 with time 0.25 gives
    // -2.25.
    T = date >= 0 ? date + time : date - time;
    return true;
}

TDateTime TLiveGraph::now() const
{
    return ReadOut && ReadOut->Now ? ReadOut->Now() : LocalNow();
}

int32_t TLiveGraph::AddStation(int32_t Index)
{
    // An index outside the read-out's stations adds nothing and returns 0.
    if (!ReadOut || Index < 0 || Index >= static_cast<int32_t>(ReadOut->Stations.size()))
        return 0;
    const TCPlogStnArrRec& s = ReadOut->Stations[static_cast<std::size_t>(Index)];
    // A station whose name is already shown reloads that slot; the slot keeps the StationIndex
    // from when it was first added.
    for (std::size_t i = 0; i < Series.size(); ++i)
        if (Series[i].Name == s.StnName)
            return LoadSeries(static_cast<int32_t>(i));
    // When all kMaxStations slots are taken nothing is added and 0 is returned.
    if (static_cast<int>(Series.size()) >= kMaxStations)
        return 0;
    TSerieliste slot;
    slot.StationIndex = Index;
    slot.Folder = s.StnFolder;
    slot.Prefix = s.StnPrefix;
    slot.Name = s.StnName;
    Series.push_back(std::move(slot));
    return LoadSeries(static_cast<int32_t>(Series.size()) - 1);
}

int32_t TLiveGraph::RefreshAll()
{
    int32_t sum = 0;
    for (std::size_t i = 0; i < Series.size(); ++i)
        sum += LoadSeries(static_cast<int32_t>(i));
    return sum;
}

int32_t TLiveGraph::LoadSeries(int32_t Slot)
{
    if (Slot < 0 || Slot >= static_cast<int32_t>(Series.size()))
        return 0;
    TSerieliste& S = Series[static_cast<std::size_t>(Slot)];
    const TDateTime t0 = now();

    // The station's CTS files, oldest first by their time stamps.
    std::vector<std::string> files;
    CollectFiles(IncludeTrailingPathDelimiter(S.Folder), S.Prefix + "*.txt", files);
    // Keeps only files whose name, lower-cased, contains "cts.txt"; the name is taken after the
    // last '/'.
    std::erase_if(files, [](const std::string& path) {
        const std::size_t slash = path.find_last_of('/');
        return platform::lowerAscii(slash == std::string::npos ? path : path.substr(slash + 1)).find("cts.txt") ==
               std::string::npos;
    });

    // The lines within the window, newest files first, each line once.
    std::map<std::string, TDateTime> kept;
    // Column numbers come from the first line that contains "Turb" or "Press" and then hold for
    // every later file; 0 means not found yet.
    int32_t colT = 0, colP = 0;
    for (auto f = files.rbegin(); f != files.rend(); ++f) {
        std::FILE* in = std::fopen(f->c_str(), "rb");
        if (!in)
            continue;
        bool lastFile = false;
        const auto take = [&](std::string_view text) {
            const std::string line(text);
            // Header search runs on every line until the column is found, comment lines included.
            if (colT <= 0)
                colT = FindColumn("Turb", line);
            if (colP <= 0)
                colP = FindColumn("Press", line);
            if (line.empty() || line[0] == '#')
                return;
            TDateTime t;
            if (!LiveLineTime(line, t))
                return;
            // A line dated before the window (and later than day 10) marks this file as the last
            // to read, since older files hold only older lines.
            if (t0 - t < Window)
                kept.emplace(line, t);
            else if (t > 10)
                lastFile = true;
        };
        // A read error ends the file: the lines read whole so far count.
        platform::LineAssembler lines;
        char buf[65536];
        std::size_t n;
        // Reads 64 KiB chunks; the assembler joins lines split across chunks and passes each whole
        // line to take.
        while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
            lines.feed(std::string_view(buf, n), take);
        if (!std::ferror(in))
            lines.finish(take);
        std::fclose(in);
        if (lastFile)
            break;
    }

    // The line keeps only the window; a placeholder of an earlier pass goes.
    if (S.X.size() == 1) {
        S.X.clear();
        S.Y.clear();
    }
    S.Placeholder = false;
    std::size_t old = 0;
    // X is oldest first, so the points older than the window form a prefix and are dropped from
    // both vectors together.
    while (old < S.X.size() && S.X[old] < t0 - Window)
        ++old;
    S.X.erase(S.X.begin(), S.X.begin() + static_cast<std::ptrdiff_t>(old));
    S.Y.erase(S.Y.begin(), S.Y.begin() + static_cast<std::ptrdiff_t>(old));

    // Only what is newer than the last point is appended.
    if (colT > 0) {
        for (const auto& [line, t] : kept) {
            const double v = ColumnValue(line, colT);
            if (!IsMissing(v) && (S.X.empty() || t - kTenthSecond > S.X.back())) {
                S.X.push_back(t);
                S.Y.push_back(v);
            }
        }
    }

    S.DepthText = "Depth: No data";
    if (colP > 0) {
        // The depth comes from the newest kept line that has one, found by walking the map
        // backwards.
        for (auto k = kept.rbegin(); k != kept.rend(); ++k) {
            const double depth = ColumnValue(k->first, colP);
            if (!IsMissing(depth)) {
                S.DepthText = "Depth: " + fixed(depth, ParamDescriptors[piDepth].Decimals) + " m";
                break;
            }
        }
    }

    double voltage = 0;
    if (ReadOut && S.StationIndex >= 0 && S.StationIndex < static_cast<int32_t>(ReadOut->Stations.size()))
        voltage = ReadOut->Stations[static_cast<std::size_t>(S.StationIndex)].Voltage;
    // A voltage of 0, or at or below -1e99, shows as no data.
    S.VoltageText = voltage == 0 || voltage <= -1e99 ? "Voltage: No data" : "Voltage: " + fixed(voltage, 1) + " V";

    // Counted before any placeholder, so a station without data returns 0.
    const int32_t count = static_cast<int32_t>(S.X.size());
    if (S.X.empty()) {
        S.X.push_back(t0);
        S.Y.push_back(0);
        S.Placeholder = true;
        S.TurbText = "Turb: No data";
    } else {
        S.TurbText = "Turb: " + fixed(S.Y.back(), ParamDescriptors[piTurbidity].Decimals) + " FTU";
    }
    RescaleAxes();
    return count;
}

void TLiveGraph::RescaleAxes()
{
    const TDateTime t0 = now();
    TLiveGraphAxes a;
    // The range starts at Lowest 1000 and Highest 0. Example: values 5 to 8 give 5 and 8, while
    // values all at 2000 give 1000 and 2000. A placeholder's 0 counts as data.
    a.Highest = 0;
    a.Lowest = 1000;
    bool any = false;
    double earliest = t0;
    for (const TSerieliste& s : Series) {
        for (const double y : s.Y) {
            a.Highest = std::max(a.Highest, y);
            a.Lowest = std::min(a.Lowest, y);
        }
        if (!s.X.empty()) {
            earliest = any ? std::min(earliest, *std::min_element(s.X.begin(), s.X.end()))
                           : *std::min_element(s.X.begin(), s.X.end());
            any = true;
        }
    }
    a.BottomMax = t0;
    // 2.0 / 1440 is two minutes in days. Example: earliest point 30 minutes ago means the bottom
    // axis starts automatically at that point; earliest 1 minute ago, or no points at all, fixes
    // the start two minutes before now.
    a.BottomAutoMin = !(t0 - earliest < 2.0 / 1440);
    a.BottomMin = a.BottomAutoMin ? earliest : t0 - 2.0 / 1440;
    Axes = a;
}

} // namespace kvui
