#include "terminal/export/export_values.h"

#include <algorithm>

#include "terminal/data/meas_store.h"
#include "terminal/data/seawater.h"
#include "terminal/data/seawater_modes.h"
#include "terminal/data/sensor_mask.h"

using namespace kvdata;

namespace {

// The density mode and the oxygen unit whose formulas take the pressure.
constexpr TDensityMode kDensityWithPressure = 2;
constexpr TOxygenUnit kOxygenPerKilogram = 2;

// The salinity is needed where the set measures one; without a sensor the
// series salinity or the fixed one stands in.
bool salinityKnown(double S) { return !HasSalOrCond || !IsMissing(S); }

} // namespace

bool AllPresent(std::initializer_list<double> Values)
{
    return std::none_of(Values.begin(), Values.end(), [](double v) { return IsMissing(v); });
}

double ExportSigma(double p, double T, double S)
{
    if (IsMissing(T) || (DensityMode == kDensityWithPressure && IsMissing(p)))
        return MissingValue;
    return OrMissing(SeriesSigma(p, T, S));
}

double ExportOxygenConcentration(double p, double Pair, double T, double S, double Value)
{
    if (IsMissing(Value) || IsMissing(T) || !salinityKnown(S) ||
        (OxygenUnit == kOxygenPerKilogram && IsMissing(p)))
        return MissingValue;
    return OxygenConcentration(SeriesOxygenSolubility(p, Pair, T, S), Value);
}

double ExportDepth(double p, double T, double S)
{
    if (IsMissing(p))
        return MissingValue;
    return OrMissing(Depth(p, T, S));
}

double ExportRecordDepth(int32_t Index)
{
    if (Index < 0 || Index >= StoredMeasCount() || IsMissing(MeasRec(Index).Press))
        return MissingValue;
    return OrMissing(RecordDepth(Index));
}
