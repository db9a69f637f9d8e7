#pragma once
// What the views need of the selection, computed in one walk over its
// records: the mean of every parameter, the deepest record, the value ranges
// for automatic axis scaling, and the sizing of the depth-section table; and
// where the temperature profile of the selected cast crosses each standard
// temperature.
#include <array>
#include <cstdint>
#include <functional>

namespace kvdata {

// Indexes into SelMeans.
enum TSelMeanIndex {
    smiSal = 0, smiCond, smiTemp, smiDepth, smiSoundVel, smiOxSat, smiOxConc,
    smiOpt1, smiOpt2, smiOpt1Ox, smiOpt2Ox, smiSigma,
    SelMeanCount
};

struct TAxisRanges {
    double SalMin = 0, SalMax = 0;
    double CondMin = 0, CondMax = 0;
    double TempMin = 0, TempMax = 0;
    double DepthMin = 0, DepthMax = 0;
    double SoundVelMin = 0, SoundVelMax = 0;
    double SigmaMin = 0, SigmaMax = 0;
    float OxSatMin = 0, OxSatMax = 0;
    float OxConcMin = 0, OxConcMax = 0;
    float Opt1Min = 0, Opt1Max = 0;
    float Opt2Min = 0, Opt2Max = 0;
    float Opt1OxMin = 0, Opt1OxMax = 0;
    float Opt2OxMin = 0, Opt2OxMax = 0;
};

// Crossings of the standard temperatures: (standard-temperature number
// 1..20, store index of the first record past the crossing), or -999 as the
// index of a standard temperature that was not crossed while an earlier one
// was. At most 100 entries.
constexpr int MaxStdTempCrossings = 100;
struct TStdTempCrossing {
    int32_t TempNo = 0;
    int32_t Index = -999;
};

// What is computed from the selection: one record, its fields under the
// names the rest of the program uses.
struct TSelectionStats {
    // Means over the selection of the values that are not missing; quantities
    // the set does not have stay 0, one without a single value in the
    // selection is missing (-999).
    std::array<double, SelMeanCount> SelMeans{};
    // Axis ranges of the graphs, over the values that are not missing (0 to 0
    // for a quantity without any). While ManualScaling is set they are the
    // user's values and ComputeSelectionStats leaves them alone.
    TAxisRanges AxisRanges;
    bool ManualScaling = false;
    std::array<TStdTempCrossing, MaxStdTempCrossings> StdTempCrossings{};
    int32_t StdTempCrossingCount = 0;
    bool StdTempCrossingsValid = false;
};
extern TSelectionStats SelectionStats;
inline std::array<double, SelMeanCount>& SelMeans = SelectionStats.SelMeans;
inline TAxisRanges& AxisRanges = SelectionStats.AxisRanges;
inline bool& ManualScaling = SelectionStats.ManualScaling;
inline std::array<TStdTempCrossing, MaxStdTempCrossings>& StdTempCrossings =
    SelectionStats.StdTempCrossings;
inline int32_t& StdTempCrossingCount = SelectionStats.StdTempCrossingCount;
inline bool& StdTempCrossingsValid = SelectionStats.StdTempCrossingsValid;

// Called by ComputeSelectionStats: the main window's averages panel is out of
// date, and its series header is to be shown again. Empty until connected.
extern std::function<void()> OnSelectionAveragesChanged;
extern std::function<void()> OnShowSeriesHeader;

// Walks SelFirst .. SelLast once: SelMeans, SelDeepestIndex, the axis
// ranges (unless ManualScaling), SectRows, the conductivity column width;
// clears StdTempCrossingsValid and rebuilds the depth tables of depth mode 3.
void ComputeSelectionStats();

struct TSigmaStats {
    double Min = 0, Max = 0, Sum = 0;
};
// Sigma minimum, maximum and sum over the selection's computable sigmas.
TSigmaStats SeriesSigmaStats();

// Fills StdTempCrossings for the selected cast: the down-cast from SelFirst
// to SelDeepestIndex, or with SelUpCast the up-cast from SelDeepestIndex to
// SelLast. A crossing is kept only when it lies more than 3 m and more than
// one record from the previous crossing of the same temperature; a pair of
// records with a missing temperature crosses nothing.
void FindStdTempCrossings();

} // namespace kvdata
