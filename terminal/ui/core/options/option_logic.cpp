/*
 * Connects the settings and global state in kvdata to the fields of the option dialogs. Each scale
 * row maps to one min/max pair of TAxisRanges through ScaleRange and SetScaleRange. The scale
 * texts are widened outward to a display step, and ApplyManualScale reads them back onto the
 * selection's data ranges. DefaultScale builds a fixed scale whose option-channel rows depend on
 * the channel types, and it resets SelDeepestIndex.
 */
#include "terminal/ui/core/options/option_logic.h"

#include <cmath>

#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sensor_mask.h"

using namespace kvdata;

namespace kvui {

int OxygenUnitItem(int Unit)
{
    // Units 0 and 1 keep their place in the list, and units 2 and 3 swap places; for example, unit
    // 2 (µmol/kg) is item 3.
    switch (Unit) {
    case 1: return 1;
    case 2: return 3;
    case 3: return 2;
    default: return 0;
    }
}

uint8_t OxygenUnitOfItem(int Item)
{
    // Uses the same swap, so each of the two functions undoes the other on 0..3.
    switch (Item) {
    case 1: return 1;
    case 2: return 3;
    case 3: return 2;
    default: return 0;
    }
}

bool ParseMinDepth(const std::string& Text, double& Value)
{
    // NaN is the default, so it marks text that is not a number. An infinite value is rejected as
    // well, and Value is left unchanged in both cases.
    const double v = StrToFloatAny(Text, std::nan(""));
    if (std::isnan(v) || std::isinf(v))
        return false;
    Value = v;
    return true;
}

std::string MinDepthText(double Value) { return FormatFixed(Value, 1); }

bool ScaleRowPresent(int Row)
{
    // Depth is always present. The two oxygen rows of an option channel depend on that channel's
    // type, and an unknown row is not present.
    switch (Row) {
    case srDepth: return true;
    case srSal: return HasSal;
    case srCond: return HasCond;
    case srTemp: return HasTemp;
    case srOxSat:
    case srOxConc: return HasOxygen;
    case srOpt1: return HasOP || HasOpt1;
    case srOpt1Ox: return Opt1IsOp;
    case srOpt2: return HasOpt2;
    case srOpt2Ox: return Opt2IsOp || Opt2IsRinko;
    case srSigma: return HasDensity;
    case srSoundVel: return HasSoundVel;
    default: return false;
    }
}

void ScaleRange(const TAxisRanges& R, int Row, double& Min, double& Max)
{
    switch (Row) {
    case srDepth: Min = R.DepthMin; Max = R.DepthMax; break;
    case srSal: Min = R.SalMin; Max = R.SalMax; break;
    case srCond: Min = R.CondMin; Max = R.CondMax; break;
    case srTemp: Min = R.TempMin; Max = R.TempMax; break;
    case srOxSat: Min = R.OxSatMin; Max = R.OxSatMax; break;
    case srOxConc: Min = R.OxConcMin; Max = R.OxConcMax; break;
    case srOpt1: Min = R.Opt1Min; Max = R.Opt1Max; break;
    case srOpt1Ox: Min = R.Opt1OxMin; Max = R.Opt1OxMax; break;
    case srOpt2: Min = R.Opt2Min; Max = R.Opt2Max; break;
    case srOpt2Ox: Min = R.Opt2OxMin; Max = R.Opt2OxMax; break;
    case srSigma: Min = R.SigmaMin; Max = R.SigmaMax; break;
    // Any row not listed, including one out of range, reads the sound-velocity pair.
    default: Min = R.SoundVelMin; Max = R.SoundVelMax; break;
    }
}

void SetScaleRange(TAxisRanges& R, int Row, double Min, double Max)
{
    // The oxygen and option-channel rows are stored through a cast to float; the other rows are
    // assigned as given.
    const auto f = [](double v) { return static_cast<float>(v); };
    switch (Row) {
    case srDepth: R.DepthMin = Min; R.DepthMax = Max; break;
    case srSal: R.SalMin = Min; R.SalMax = Max; break;
    case srCond: R.CondMin = Min; R.CondMax = Max; break;
    case srTemp: R.TempMin = Min; R.TempMax = Max; break;
    case srOxSat: R.OxSatMin = f(Min); R.OxSatMax = f(Max); break;
    case srOxConc: R.OxConcMin = f(Min); R.OxConcMax = f(Max); break;
    case srOpt1: R.Opt1Min = f(Min); R.Opt1Max = f(Max); break;
    case srOpt1Ox: R.Opt1OxMin = f(Min); R.Opt1OxMax = f(Max); break;
    case srOpt2: R.Opt2Min = f(Min); R.Opt2Max = f(Max); break;
    case srOpt2Ox: R.Opt2OxMin = f(Min); R.Opt2OxMax = f(Max); break;
    case srSigma: R.SigmaMin = Min; R.SigmaMax = Max; break;
    default: R.SoundVelMin = Min; R.SoundVelMax = Max; break;
    }
}

namespace {

// Depth and sound velocity are shown as whole numbers, and the other rows with one decimal.
bool wholeRow(int Row) { return Row == srDepth || Row == srSoundVel; }

// Fixed text without a sign on a value that rounds to zero.
std::string fixedText(double v, int decimals)
{
    std::string s = FormatFixed(v, decimals);
    // Drops the minus sign only when everything after it is '0' or '.'. For example, "-0.0"
    // becomes "0.0", but "-1.0" keeps its sign.
    if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos)
        s.erase(0, 1);
    return s;
}

} // namespace

std::string ScaleMinText(int Row, double Min)
{
    // Taking just under half a step off before rounding moves the minimum down to a display step.
    // For example, 32.26 becomes 32.2101, shown as "32.2", and a depth of 123.6 becomes 123.101,
    // shown as "123".
    return wholeRow(Row) ? fixedText(Min - 0.499, 0) : fixedText(Min - 0.0499, 1);
}

std::string ScaleMaxText(int Row, double Max)
{
    // Adds just under half a step, so that 35.81 becomes 35.8599, shown as "35.9".
    return wholeRow(Row) ? fixedText(Max + 0.499, 0) : fixedText(Max + 0.0499, 1);
}

TAxisRanges DefaultScale()
{
    TAxisRanges r;
    r.DepthMin = 0, r.DepthMax = 500;
    r.SalMin = 32, r.SalMax = 36;
    r.CondMin = 32, r.CondMax = 36;
    r.TempMin = 4, r.TempMax = 12;
    r.OxSatMin = 70, r.OxSatMax = 110;
    const double sol = SeriesOxygenSolubility(0, 760, 4, 33);
    // The oxygen concentration scale runs from 90 % of the solubility to the full solubility.
    r.OxConcMin = static_cast<float>(0.9 * sol);
    r.OxConcMax = static_cast<float>(sol);
    r.SigmaMin = 23, r.SigmaMax = 27;
    r.SoundVelMin = 1400, r.SoundVelMax = 1600;
    // An optical channel (OP or OS type) gets 70..110 and the oxygen concentration range for its
    // oxygen row. Any other channel gets 10..25 and a zero oxygen range.
    const auto channel = [&](bool optical, float& mn, float& mx, float& oxMin, float& oxMax) {
        if (optical) {
            mn = 70, mx = 110;
            oxMin = r.OxConcMin, oxMax = r.OxConcMax;
        } else {
            mn = 10, mx = 25;
            oxMin = oxMax = 0;
        }
    };
    channel(Opt1IsOp || Opt1IsOS, r.Opt1Min, r.Opt1Max, r.Opt1OxMin, r.Opt1OxMax);
    channel(Opt2IsOp || Opt2IsOS, r.Opt2Min, r.Opt2Max, r.Opt2OxMin, r.Opt2OxMax);
    // A side effect: the deepest-record index of the selection is reset.
    SelDeepestIndex = 0;
    return r;
}

bool ApplyManualScale(const TScaleTexts& Texts)
{
    // ManualScaling is turned off only for the stats computation and is left on afterwards, even
    // if it was off before. Without loaded records and a valid selection, AxisRanges is used as it
    // stands.
    if (RecordsLoaded && SelectionValid) {
        ManualScaling = false;
        ComputeSelectionStats();
        ManualScaling = true;
    }
    const TAxisRanges data = AxisRanges;
    TAxisRanges entered = data;
    bool cuts = false;
    for (int row = 0; row < ScaleRowCount; ++row) {
        // Depth, salinity, conductivity and temperature are always read. Later rows are skipped
        // when the set lacks them, and they keep their data range.
        if (row >= srOxSat && !ScaleRowPresent(row))
            continue;
        double mn = 0, mx = 0;
        ScaleRange(data, row, mn, mx);
        const double dataMin = mn, dataMax = mx;
        // A field that is not a number keeps the data value of its row.
        mn = StrToFloatAny(Texts[row][0], mn);
        mx = StrToFloatAny(Texts[row][1], mx);
        SetScaleRange(entered, row, mn, mx);
        // The tolerance is below the display step, so texts left as ScaleMinText and ScaleMaxText
        // wrote them never count as a cut. For example, with a salinity data minimum of 33.4, an
        // entered 33.5 cuts (33.5 >= 33.49), but 33.45 does not.
        const double tol = wholeRow(row) ? 0.9 : 0.09;
        if (mn >= dataMin + tol || mx <= dataMax - tol)
            cuts = true;
    }
    // Every row is replaced at once, skipped rows included, with their data values.
    AxisRanges = entered;
    return cuts;
}

} // namespace kvui
