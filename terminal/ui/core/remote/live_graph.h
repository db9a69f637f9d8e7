#pragma once
// The live graph of stations, without widgets: the turbidity of up to ten Q61
// stations over the last day, read from the CTS data files the remote
// read-out stores, with each station's latest turbidity, depth and supply
// voltage. Each pass re-reads only the newest files that cover the window and
// appends only points newer than the series holds.
#include <cstdint>
#include <string>
#include <vector>

#include "terminal/data/date_time.h"

namespace kvcomm {
class TQrTCPread;
}

namespace kvui {

// One station on the graph.
struct TSerieliste {
    std::vector<double> X, Y;  // the line: times (days) and turbidity, oldest first
    bool Placeholder = false;  // X and Y hold only the point (now, 0) of a station without data
    int32_t StationIndex = -1;  // in the read-out's Stations when it was added
    std::string Folder, Prefix, Name;
    std::string TurbText = "Turb: ", DepthText = "Depth: ", VoltageText = "Voltage: ";
};

// The axes after a load: the left axis' data range, the bottom axis' end
// (now) and its start (fixed two minutes before now when all data are newer,
// else automatic).
struct TLiveGraphAxes {
    double Lowest = 1000, Highest = 0;
    double BottomMax = 0;
    bool BottomAutoMin = true;
    double BottomMin = 0;
};

class TLiveGraph {
public:
    static constexpr int kMaxStations = 10;
    // The slots' colours as 0x00BBGGRR: red, green, blue, gray, purple, teal,
    // navy, maroon, yellow, white.
    static const uint32_t kSlotColours[kMaxStations];

    // Adds station Index of the read-out (or reloads it when a station of the
    // same name is shown); the number of points loaded, 0 when the graph is full.
    int32_t AddStation(int32_t Index);
    // Reloads every station; the sum of their points.
    int32_t RefreshAll();
    void ClearStations() { Series.clear(); }
    // Brings the slot's line and texts up to date; the number of points
    // before a placeholder was added.
    int32_t LoadSeries(int32_t Slot);
    void RescaleAxes();

    kvcomm::TQrTCPread* ReadOut = nullptr;  // the stations and the clock
    std::vector<TSerieliste> Series;
    double Window = 1.0;  // days shown and read
    TLiveGraphAxes Axes;

private:
    kvdata::TDateTime now() const;
};

// The time of a station data line: year from characters 1-4 (1900 when no
// number), month 6-7 and day 9-10 (1), hour 12-13, minute 15-16 and second
// 18-19 (0); false when that is no date or time.
bool LiveLineTime(const std::string& Line, kvdata::TDateTime& T);

} // namespace kvui
