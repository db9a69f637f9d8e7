/*
 * Feeds the multigraph window from the loaded set's globals. MultigraphChannels decides which
 * channels exist and which oxygen mode applies: 0 for a dedicated sensor or none, 1 or 2 for an
 * optional channel carrying oxygen. That mode is then passed to MultigraphValues,
 * MultigraphReadout and MultigraphOxConcDescriptor, so oxygen values, their decimals and their
 * descriptor come from the same channel. MultigraphValues gathers one record into slots indexed by
 * the TMultigraphParam constants, with MissingValue in empty slots, and MultigraphReadout turns
 * one slot into text.
 */
#include "terminal/ui/core/graphs/multigraph_data.h"

#include "platform/text.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_obj.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"
#include "terminal/ui/core/graphs/param_graphs.h"

using namespace kvdata;

namespace kvui {

TMultigraphChannels MultigraphChannels()
{
    TMultigraphChannels c;
    auto set = [&](int p, bool present, const std::string& caption) {
        // A channel present in the set starts enabled and checked; an absent one starts as
        // neither.
        c.Channel[p] = TMultigraphChannel{present, present, caption};
    };
    set(mpSal, HasSalOrCond, ParamDescriptors[piSalinity].ShortName);
    set(mpCond, HasSalOrCond, ParamDescriptors[piConductivity].ShortName);
    set(mpTemp, HasTemp, ParamDescriptors[piTemperature].ShortName);
    set(mpSigmaT, HasSalOrCond, ParamDescriptors[piSigmaT].ShortName);
    set(mpSoundVel, HasSoundVel, "S. vel.");
    set(mpOpt1, HasOpt1, HasOpt1 ? Opt1Param.ShortName : "Opt1");
    set(mpOpt2, HasOpt2, HasOpt2 ? Opt2Param.ShortName : "Opt2");
    const bool ox1 = HasOpt1 && (Opt1IsOp || Opt1IsRinko);
    const bool ox2 = HasOpt2 && (Opt2IsOp || Opt2IsRinko);
    // A dedicated oxygen sensor wins over the optional channels; otherwise channel 1 wins over
    // channel 2. The chosen channel is disabled and unchecked in its own slot, because its values
    // show in the oxygen slots.
    if (HasOxygen) {
        c.OxMode = 0;
        set(mpOxSat, true, ParamDescriptors[piSaturation].ShortName);
        set(mpOxConc, true, OxParam.ShortName);
    } else if (ox1 || ox2) {
        c.OxMode = ox1 ? 1 : 2;
        const int own = ox1 ? mpOpt1 : mpOpt2;
        set(mpOxSat, true, ox1 ? Opt1Param.ShortName : Opt2Param.ShortName);
        set(mpOxConc, true, MultigraphOxConcDescriptor(c.OxMode).ShortName);
        c.Channel[own].Enabled = c.Channel[own].Checked = false;
    } else {
        c.OxMode = 0;
        set(mpOxSat, false, ParamDescriptors[piSaturation].ShortName);
        set(mpOxConc, false, OxParam.ShortName);
    }
    set(mpDepth, true, ParamDescriptors[piDepth].ShortName);
    return c;
}

double MultigraphAirPress(bool Downloading)
{
    // The default is used while downloading or without a reference table; otherwise the table
    // entry at index RefCount gives the air pressure.
    if (Downloading || !RefTableLoaded || RefCount < 1)
        return DefaultAirPress;
    return RefTable[RefCount].AirPress;
}

TMultigraphValues MultigraphValues(int32_t i, int OxMode, double AirPress)
{
    TMultigraphValues v;
    v.fill(MissingValue);
    const TMeasRecord& r = MeasRec(i);
    {
        DepthErrorScope scope;
        // A record of a live read-out lies beyond the set's count until the
        // read-out ends: its depth comes from the record itself.
        v[mpDepth] = i < MeasCount ? RecordDepth(i) : SeriesDepth(r.Press, r.Temp, r.Sal);
    }
    v[mpSal] = r.Sal;
    v[mpCond] = r.Cond;
    v[mpTemp] = r.Temp;
    v[mpSoundVel] = r.SoundVel;
    // Sigma-T needs both salinity and temperature; the other record slots keep whatever the record
    // holds, missing or not.
    if (!IsMissing(r.Sal) && !IsMissing(r.Temp))
        v[mpSigmaT] = SeriesSigma(r.Press, r.Temp, r.Sal);
    const double opt1 = HasOpt1 ? Opt1Value(i) : MissingValue;
    const double opt2 = HasOpt2 ? Opt2Value(i) : MissingValue;
    // A channel that carries oxygen shows in the oxygen slots, not its own.
    double ox = OxMode == 1 ? opt1 : OxMode == 2 ? opt2 : HasOxygen ? OxSatValue(i) : MissingValue;
    v[mpOpt1] = OxMode == 1 ? MissingValue : opt1;
    v[mpOpt2] = OxMode == 2 ? MissingValue : opt2;
    v[mpOxSat] = ox;
    // Concentration needs salinity for the solubility and uses the saturation chosen above, taken
    // at the record's pressure and temperature and the given air pressure.
    if (!IsMissing(r.Sal))
        v[mpOxConc] = OxygenConcentration(SeriesOxygenSolubility(r.Press, AirPress, r.Temp, r.Sal), ox);
    return v;
}

const TParamDescriptor& MultigraphOxConcDescriptor(int OxMode)
{
    return OxMode == 1 ? Opt1OxParam : OxMode == 2 ? Opt2OxParam : OxParam;
}

std::array<std::string, 2> MultigraphReadoutExtremes(int Param, int OxMode)
{
    // Lowest and highest value of each parameter, in the order of TMultigraphParam.
    static const double limits[MultigraphParamCount][2] = {
        {-99, 11000},   // depth or pressure (dbar, m), air pressure (mb)
        {-9, 99},       // salinity
        {-9, 99},       // conductivity
        {-40, 99},      // temperature
        {-9, 999},      // oxygen saturation (%)
        {-9, 9999},     // oxygen concentration, in any unit
        {-99, 99},      // sigma-T
        {0, 9999},      // sound velocity
        {-99, 99999},   // optional channel 1
        {-99, 99999},   // optional channel 2
    };
    // An unknown parameter gives two empty strings; otherwise the result is the readout texts of
    // the parameter's two table limits, with decimals chosen by the oxygen mode as in
    // MultigraphReadout.
    if (Param < 0 || Param >= MultigraphParamCount)
        return {};
    return {MultigraphReadout(Param, limits[Param][0], OxMode), MultigraphReadout(Param, limits[Param][1], OxMode)};
}

std::string MultigraphSetCaption(bool WithFile)
{
    std::string caption = "Multigraph - " + SensorMaskText(MeasHeader.SensorMask, MeasHeader.ProbeModel) +
                          " Ref: " + std::to_string(MeasHeader.InstrumentNo);
    // The file name of MeasFileBase is appended after a dash only when WithFile is set.
    if (WithFile)
        caption += " - " + platform::fileNameOf(MeasFileBase);
    return caption;
}

std::string MultigraphReadout(int Param, double Value, int OxMode)
{
    // A missing value reads as empty text; parameters outside the switch get 2 decimals, and the
    // saturation slot takes the decimals of the channel that carries it.
    if (IsMissing(Value))
        return std::string();
    int decimals = 2;
    switch (Param) {
    case mpDepth: decimals = VertParam.Decimals; break;
    case mpSal: decimals = ParamDescriptors[piSalinity].Decimals; break;
    case mpCond: decimals = ParamDescriptors[piConductivity].Decimals; break;
    case mpTemp: decimals = ParamDescriptors[piTemperature].Decimals; break;
    case mpOxSat:
        decimals = OxMode == 1   ? Opt1Param.Decimals
                   : OxMode == 2 ? Opt2Param.Decimals
                                 : ParamDescriptors[piSaturation].Decimals;
        break;
    case mpOxConc: decimals = MultigraphOxConcDescriptor(OxMode).Decimals; break;
    case mpSigmaT: decimals = ParamDescriptors[piSigmaT].Decimals; break;
    case mpSoundVel: decimals = ParamDescriptors[piSoundVel].Decimals; break;
    case mpOpt1: decimals = Opt1Param.Decimals; break;
    case mpOpt2: decimals = Opt2Param.Decimals; break;
    default: break;
    }
    return FormatFixed(Value, decimals);
}

} // namespace kvui
