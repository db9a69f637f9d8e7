#pragma once
// The tide data export: the down-cast of the selected series as a water-level
// ("WLVL") text file, the instrument used as a pressure tide gauge: one line
// per record with its date and time, the station position in degrees,
// minutes and seconds, and the record's depth as the water level.
#include <cstdint>
#include <functional>
#include <string>

// The position and density dialog ("Enter header info") without its widgets.
// Degrees are signed (negative south and west).
class TTideExportDlgLogic {
public:
    static constexpr const char* Caption = "Enter header info";
    enum TField { fNone, fLat, fLatMin, fLatSek, fLong, fLongMin, fLongSek };

    std::string Lat, LatMin, LatSek, Long, LongMin, LongSek, Dens;

    // The series' start position split into degrees, minutes and seconds
    // (one decimal), else 0, 0, 0.0 for each coordinate; no density.
    void Prefill(bool HasStartPos, double Latitude, double Longitude);
    // OK: degrees within -90..90 (-180..180), whole minutes 0..59, seconds a
    // number of at most 59.9 after rounding to tenths (the seconds fields are
    // rewritten with one decimal). The first failure is shown and returned.
    TField OKBtnClick();

    // "-05:07:30.0": degrees to 3 characters, minutes to 2, seconds to 4,
    // padded with zeros and the minus sign in front.
    std::string LatText() const;
    std::string LonText() const;
};

// The tide file of records First..Last (the down-cast, DownCastRecordRange;
// bytes, CR LF lines) as it is written to Path. A record without a depth is
// left out and not counted.
std::string TideDataText(int32_t First, int32_t Last, const TTideExportDlgLogic& Header, const std::string& Path);

struct TTideHost {
    // Shows the position dialog modally; true on OK.
    std::function<bool(TTideExportDlgLogic&)> ShowPositionDialog;
};

// The tide data command: asks for the file (".td1" added to a name without
// "."), the position and the density, and writes. Errors are reported.
void ExportTideData(const TTideHost& Host);
