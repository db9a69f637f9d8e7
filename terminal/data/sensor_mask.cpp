/*
 * Turns the set's sensor mask, taken from the file header or parsed from sensor-code text, into
 * the Has… and Opt… flags. From those flags it picks the parameter descriptors and builds the
 * table's column titles. The default descriptors sit in a built-in table that is copied into
 * ParamColumns, so the live copies can change while BuiltInParamDescriptor still returns the
 * defaults. After a header is loaded, UpdateSensorFlags adjusts the oxygen bits of the optical
 * channels from a companion .INI file, sets the flags and ends with SetupParamDescriptors.
 * SetViewDescriptors then applies the oxygen unit, turbidity unit and depth mode, and
 * BuildColumnTitles reads the result.
 */
#include "terminal/data/sensor_mask.h"

#include <filesystem>

#include "platform/inifile.h"
#include "platform/text.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/seawater_modes.h"
#include "terminal/data/series_table.h"
#include "terminal/data/set_ini.h"

namespace kvdata {

const char* const SensorCodes[16] = {"S",  "C",  "T",  "D",  "c",  "OX", "OP", "OT",
                                     "OF", "OT", "OF", "AP", "Op", "Op", "OS", "OS"};

TSensorFlags SensorFlags;

namespace {

// One default descriptor for each parameter index, in pi… order; ParamColumns and
// BuiltInParamDescriptor both index it by those constants.
const TParamDescriptor kBuiltIn[ParamDescriptorCount] = {
    {"Series", "Ser", "", 3, 0},
    {"Measurement", "Meas", "", 5, 0},
    {"Salinity", "Sal.", "\xE2\x80\xB0", 6, 2},
    {"Conductivity", "Cond.", "(mmho/cm)", 6, 2},
    {"Temperature", "Temp", "\xC2\xB0" "C", 6, 3},
    {"Saturation (%)", "Ox %", "%", 6, 2},
    {"Oxygen (mg/l)", "mg/l", "mg/l", 5, 2},
    {"Oxygen (ml/l)", "ml/l", "ml/l", 5, 2},
    {"Ox (\xC2\xB5mol/l)", "\xC2\xB5mol/l", "\xC2\xB5mol/l", 5, 2},
    {"Ox (\xC2\xB5mol/kg)", "\xC2\xB5mol/kg", "\xC2\xB5mol/kg", 5, 2},
    {"Opt. Ox Sat.", "OpOx %", "%", 6, 2},
    {"Opt. PAR.", "PAR", "V/(uE/m\xC2\xB2sec)", 6, 2},
    {"Opt. OSOx Sat.", "OSOx %", "%", 6, 2},
    {"Opt. Ox", "Opmg/l", "mg/l", 5, 2},
    {"Opt. OSOx", "OSmg/l", "mg/l", 5, 2},
    {"Sigma T", "Sig T", "", 6, 3},
    {"Sound velocity", "S. vel.", "m/s", 7, 2},
    {"Depth", "Depth", "m", 8, 2},
    {"Date", "Date", "", 9, 0},
    {"Time", "Time", "", 7, 0},
    {"Optional", "Opt.", "", 7, 2},
    {"Optional2", "Opt.2", "", 7, 2},
    {"Turbidity", "T (FTU)", "FTU", 5, 2},
    {"Turbidity", "T (FTU)", "FTU", 5, 2},
    {"Turbidity", "T (NTU)", "NTU", 5, 2},
    {"Fluorescence", "F (\xC2\xB5g/l)", "\xC2\xB5g/l", 5, 2},
    {"Pressure", "Press", "mb", 7, 2},
    {"Gravity", "Gravity", "m/s\xC2\xB2", 8, 5},
    {"Latitude", "Lat", "\xC2\xB0'\"", 12, 4},
    {"Longitude", "Long", "\xC2\xB0'\"", 13, 4},
};

} // namespace

// Opt1Custom and Opt2Custom hold the generic optional descriptors that SetupParamDescriptors falls
// back to when a channel carries no recognised sensor.
TParamColumnState ParamColumns = {
    .ParamDescriptors = {
        kBuiltIn[0],  kBuiltIn[1],  kBuiltIn[2],  kBuiltIn[3],  kBuiltIn[4],  kBuiltIn[5],
        kBuiltIn[6],  kBuiltIn[7],  kBuiltIn[8],  kBuiltIn[9],  kBuiltIn[10], kBuiltIn[11],
        kBuiltIn[12], kBuiltIn[13], kBuiltIn[14], kBuiltIn[15], kBuiltIn[16], kBuiltIn[17],
        kBuiltIn[18], kBuiltIn[19], kBuiltIn[20], kBuiltIn[21], kBuiltIn[22], kBuiltIn[23],
        kBuiltIn[24], kBuiltIn[25], kBuiltIn[26], kBuiltIn[27], kBuiltIn[28], kBuiltIn[29],
    },
    .VertParam = kBuiltIn[piDepth],
    .Opt1Param = kBuiltIn[piOptional],
    .Opt2Param = kBuiltIn[piOptional2],
    .Opt1Custom = kBuiltIn[piOptional],
    .Opt2Custom = kBuiltIn[piOptional2],
    .OxParam = kBuiltIn[piOxMgL],
    .Opt1OxParam = kBuiltIn[piOptOx],
    .Opt2OxParam = kBuiltIn[piOptOx],
};

const TParamDescriptor& BuiltInParamDescriptor(int index) { return kBuiltIn[index]; }

namespace {

TSensorMask textToMask(const std::string& text, char depthLetter)
{
    TSensorMask m = 0;
    const size_t n = text.size();
    // Single letters map to one bit each; 'A' and 'O' take the next character too, and only "AP"
    // sets air pressure. Unknown letters are ignored. Example: "STDOX" gives salinity,
    // temperature, depth and oxygen.
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == 'S')
            m |= smSal;
        else if (c == 'C')
            m |= smCond;
        else if (c == 'T')
            m |= smTemp;
        else if (c == depthLetter)
            m |= smDepth;
        else if (c == 'c')
            m |= smSoundVel;
        else if (c == 'A') {
            if (++i < n && text[i] == 'P')
                m |= smAirPress;
        } else if (c == 'O') {
            if (++i >= n)
                break;
            // For T, F, p and S the channel follows what has been read so far: channel 2 once m
            // has a bit of smChannel1, otherwise channel 1, so the order of codes in the text
            // decides the channel.
            const bool ch2 = (m & smChannel1) != 0;
            switch (text[i]) {
            case 'X': m |= smOxygen; break;
            case 'P': m |= smOP; break;
            case 'T': m |= ch2 ? smTurb2 : smTurb1; break;
            case 'F': m |= ch2 ? smFluor2 : smFluor1; break;
            case 'p': m |= ch2 ? smOptOx2 : smOptOx1; break;
            case 'S': m |= ch2 ? (smOS2 | smOS2IsOx) : (smOS1 | smOS1IsOx); break;
            default: break;
            }
        }
    }
    return m;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A companion file of a set, with its extension as given or in lower case.
bool fileExistsAnyCase(const std::string& base, const std::string& ext, std::string* found = nullptr)
{
    const std::string lowerExt = platform::lowerAscii(ext);
    // The error_code form makes a failed check count as absent instead of throwing.
    std::error_code ec;
    for (const std::string& e : {ext, lowerExt})
        if (std::filesystem::is_regular_file(base + e, ec)) {
            if (found)
                *found = base + e;
            return true;
        }
    return false;
}

} // namespace

TSensorMask SensorTextToMask(const std::string& Text) { return textToMask(Text, 'D'); }
TSensorMask SensorTextToMaskP(const std::string& Text) { return textToMask(Text, 'P'); }

std::string SensorMaskToText(TSensorMask Mask, uint8_t Model, bool WithSuffix)
{
    std::string s;
    // The loop skips bit 4, and "c" for sound velocity is appended after all other codes.
    for (int bit = 0; bit < 16; ++bit)
        if (bit != 4 && (Mask & (1 << bit)))
            s += SensorCodes[bit];
    if (Mask & smSoundVel)
        s += "c";
    if (WithSuffix) {
        const TSensorMask os1 = Mask & (smOS1 | smOS1IsOx);
        const TSensorMask os2 = Mask & (smOS2 | smOS2IsOx);
        if (os1 == (smOS1 | smOS1IsOx) || os2 == (smOS2 | smOS2IsOx))
            s += "-RINKO";
        if (os1 == smOS1 || os2 == smOS2)
            s += "-PAR";
        if (Model < ProbeModelCount)
            s += std::string(" ") + ProbeModelNumbers[Model];
    }
    return s;
}

std::string SensorMaskText(TSensorMask Mask, uint8_t Model) { return SensorMaskToText(Mask, Model, true); }

uint8_t ProbeModelFromText(const std::string& Text)
{
    // Scans the runs of digits and stops at the first one that equals a model number; last keeps
    // the final run seen.
    uint8_t result = 0;
    std::string last;
    bool matched = false;
    for (size_t i = 0; i < Text.size() && !matched;) {
        if (!isDigit(Text[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < Text.size() && isDigit(Text[j]))
            ++j;
        last = Text.substr(i, j - i);
        for (int m = 0; m < ProbeModelCount; ++m)
            if (last == ProbeModelNumbers[m]) {
                result = uint8_t(m);
                matched = true;
                break;
            }
        i = j;
    }
    // Index 0 also results when nothing matched. In that case, a header without salinity or
    // conductivity and no run equal to model 0's number gives model 4; reading the header here
    // means it must be loaded first.
    if (result == 0 && (MeasHeader.SensorMask & (smSal | smCond)) == 0 && last != ProbeModelNumbers[0])
        result = 4;
    return result;
}

bool HeaderHasOptional(const TMeasFileHeader& h)
{
    if (h.FileType >= 7)
        return (h.SensorMask & (smOP | smChannel1 | smChannel2)) != 0;
    // Before file type 7 the low byte is a probe type code rather than bits.
    const int n = h.SensorMask & 0xFF;
    return n >= 11 && n <= 20;  // the older probe types with an optional sensor
}

void SetLegacySensorFlags()
{
    // Each legacy type code implies a fixed sensor set. Example: n = 16 gives salinity, sound
    // velocity, oxygen and an optional sensor, and density because salinity is present.
    const int n = MeasHeader.SensorMask & 0xFF;
    auto in = [n](std::initializer_list<int> set) {
        for (int v : set)
            if (v == n)
                return true;
        return false;
    };
    HasSal = in({1, 2, 5, 6, 11, 12, 15, 16});
    HasCond = in({3, 4, 7, 8, 13, 14, 17, 18});
    HasSalOrCond = (n >= 1 && n <= 8) || (n >= 11 && n <= 18);
    HasTemp = true;
    DepthOnly = false;
    HasSoundVel = in({2, 4, 6, 8, 12, 14, 16, 18});
    HasOxygen = (n >= 5 && n <= 8) || n == 10 || (n >= 15 && n <= 18) || n == 20;
    HasOP = n >= 11 && n <= 20;
    HasOpt1 = false;
    HasOpt2 = false;
    HasOptional = HasOP;
    HasAP = false;
    HasDensity = HasSal;
}

void SetupParamDescriptors()
{
    const TSensorMask m = MeasHeader.SensorMask;
    // With air pressure the vertical axis is pressure; otherwise it is depth, with 2 decimals for
    // model 0 and 4 for other models.
    if (m & smAirPress) {
        VertParam = ParamDescriptors[piPressure];
    } else {
        VertParam = ParamDescriptors[piDepth];
        VertParam.Decimals = MeasHeader.ProbeModel == 0 ? 2 : 4;
    }
    // The first matching sensor wins: turbidity, fluorescence, optical oxygen, then an OS channel
    // with the IsOx bit (oxygen saturation) or without it (PAR); with none of these, the custom
    // descriptor is used.
    auto channel = [&](TSensorMask turb, TSensorMask fluor, TSensorMask optOx, TSensorMask os,
                       TSensorMask osOx, const TParamDescriptor& custom) {
        if (m & turb)
            return ParamDescriptors[piTurbidity];
        if (m & fluor)
            return ParamDescriptors[piFluorescence];
        if (m & optOx)
            return ParamDescriptors[piOptOxSat];
        if ((m & (os | osOx)) == (os | osOx))
            return ParamDescriptors[piOptOSOxSat];
        if (m & os)
            return ParamDescriptors[piOptPAR];
        return custom;
    };
    Opt1Param = channel(smTurb1, smFluor1, smOptOx1, smOS1, smOS1IsOx, Opt1Custom);
    Opt2Param = channel(smTurb2, smFluor2, smOptOx2, smOS2, smOS2IsOx, Opt2Custom);
    const uint8_t dec = MeasHeader.ProbeModel == 5 ? 3 : 2;
    ParamDescriptors[piSalinity].Decimals = dec;
    ParamDescriptors[piConductivity].Decimals = dec;
}

void UpdateSensorFlags(const std::string& Base)
{
    if (MeasHeader.FileType >= 7) {
        if (!Base.empty()) {
            std::string ini;
            // A companion .INI file can override each OS channel's oxygen bit, and the adjusted
            // mask is written back into MeasHeader before any flag is taken from it.
            if (fileExistsAnyCase(Base, ".INI", &ini)) {
                platform::IniFile f(ini);
                TSensorMask m = MeasHeader.SensorMask;
                if (m & smOS1) {
                    const bool ox = f.ReadBool(IniChannel1, IniIsOx, (m & smOS1IsOx) != 0);
                    m = ox ? (m | smOS1IsOx) : (m & ~smOS1IsOx);
                }
                if (m & smOS2) {
                    const bool ox = f.ReadBool(IniChannel2, IniIsOx, (m & smOS2IsOx) != 0);
                    m = ox ? (m | smOS2IsOx) : (m & ~smOS2IsOx);
                }
                MeasHeader.SensorMask = m;
            }
        }
        const TSensorMask m = MeasHeader.SensorMask;
        HasSal = m & smSal;
        HasCond = m & smCond;
        HasSalOrCond = HasSal || HasCond;
        HasTemp = m & smTemp;
        DepthOnly = m == smDepth;
        HasSoundVel = m & smSoundVel;
        HasOxygen = m & smOxygen;
        HasOP = m & smOP;
        HasOpt1 = m & smChannel1;
        HasOpt2 = m & smChannel2;
        Opt1IsOp = m & smOptOx1;
        Opt2IsOp = m & smOptOx2;
        Opt1IsOS = (m & 0x5000) == smOS1;
        Opt2IsOS = (m & 0xA000) == smOS2;
        Opt1IsRinko = (m & (smOS1 | smOS1IsOx)) == (smOS1 | smOS1IsOx);
        Opt2IsRinko = (m & (smOS2 | smOS2IsOx)) == (smOS2 | smOS2IsOx);
        HasOptional = HasOpt1 || HasOP || HasOpt2;
        HasAP = m & smAirPress;
        HasDensity = HasSalOrCond || CalcDensity;
    } else {
        SetLegacySensorFlags();
    }

    HasStartPos = HasEndPos = false;
    // Start and end positions come only from the selected series' row, and only once the reference
    // table is loaded.
    if (RefTableLoaded && SelSeries > 0 && SelSeries <= RefCount && SelSeries <= MaxRefCount) {
        const TRefRecord& r = RefTable[SelSeries];
        HasStartPos = PositionPresent(r.StartLat, r.StartLon);
        HasEndPos = PositionPresent(r.EndLat, r.EndLon);
    }
    HasPosFile = !MeasFileBase.empty() && fileExistsAnyCase(MeasFileBase, ".GP2");

    // Runs last, so the descriptors follow the flags and mask just set.
    SetupParamDescriptors();
}

bool WriteIsOxSettings(std::string* why)
{
    bool ok = true;
    // Only plain OS channels are marked. A file type of 7 or more then reads IsOx back in
    // UpdateSensorFlags, so those channels become Rinko.
    if ((Opt1IsOS || Opt2IsOS) && !MeasFileBase.empty()) {
        std::string name;
        if (!fileExistsAnyCase(MeasFileBase, ".INI", &name))
            name = MeasFileBase + ".INI";
        platform::IniFile ini(name);
        MarkIsOxChannels(ini);
        ok = ini.UpdateFile();
        if (!ok && why)
            *why = ini.LastError();
    }
    // Runs even when writing failed, and the failure is still reported through the return value.
    UpdateSensorFlags(MeasFileBase);
    return ok;
}

void MarkIsOxChannels(platform::IniFile& Ini)
{
    if (Opt1IsOS)
        Ini.WriteBool(IniChannel1, IniIsOx, true);
    if (Opt2IsOS)
        Ini.WriteBool(IniChannel2, IniIsOx, true);
}

void BuildColumnTitles()
{
    for (int i = 0; i < MaxColumns; ++i) {
        ColumnWidths[i] = 0;
        ColumnTitles[i].clear();
    }
    ColumnCount = 0;
    // Titles beyond MaxColumns are dropped without notice.
    auto add = [](const TParamDescriptor& d, uint8_t width) {
        if (ColumnCount >= MaxColumns)
            return;
        ColumnWidths[ColumnCount] = width;
        ColumnTitles[ColumnCount] = d.ShortName;
        ++ColumnCount;
    };
    auto addD = [&](const TParamDescriptor& d) { add(d, d.Width); };
    addD(ParamDescriptors[piSeries]);
    addD(ParamDescriptors[piMeasurement]);
    if (HasSal)
        addD(ParamDescriptors[piSalinity]);
    if (HasCond)
        addD(ParamDescriptors[piConductivity]);
    if (HasTemp)
        addD(ParamDescriptors[piTemperature]);
    if (HasOxygen) {
        addD(ParamDescriptors[piSaturation]);
        addD(OxParam);
    }
    if (HasOptional) {
        if (HasOP || HasOpt1) {
            addD(Opt1Param);
            // An optional channel's oxygen column takes the width of the main oxygen column, not
            // its own.
            if (Opt1IsOp || Opt1IsRinko)
                add(Opt1OxParam, OxParam.Width);
        }
        if (HasOpt2) {
            addD(Opt2Param);
            if (Opt2IsOp || Opt2IsRinko)
                add(Opt2OxParam, OxParam.Width);
        }
    }
    if (HasDensity)
        addD(ParamDescriptors[piSigmaT]);
    if (HasSoundVel)
        addD(ParamDescriptors[piSoundVel]);
    addD(VertParam);
    addD(ParamDescriptors[piDate]);
    addD(ParamDescriptors[piTime]);
    if (HasPosFile && UseGpsPos) {
        addD(ParamDescriptors[piLatitude]);
        addD(ParamDescriptors[piLongitude]);
    }
}

std::string DepthDescriptorName()
{
    switch (DepthMode) {
    case 0: return "Press";
    case 1: return "Depth(u)";
    case 2: return "Depth(d)";
    case 3: return "Depth(dp)";
    default: return "Depth";
    }
}

namespace {

std::string replaceAll(std::string s, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement that contains from is not
    // replaced again.
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

// The oxygen descriptor of an optional channel: OxParam named after the
// channel's kind.
TParamDescriptor channelOxDescriptor(bool rinko)
{
    const TParamDescriptor& t = kBuiltIn[rinko ? piOptOSOx : piOptOx];
    // Keeps OxParam's width, decimals and unit, and takes the names from the channel template with
    // "mg/l" replaced by the current unit: "Opmg/l" becomes "Opml/l" under "ml/l".
    TParamDescriptor d = OxParam;
    d.Name = replaceAll(t.Name, "mg/l", OxParam.UnitText);
    d.ShortName = replaceAll(t.ShortName, "mg/l", OxParam.UnitText);
    return d;
}

} // namespace

void SetViewDescriptors()
{
    static constexpr TParamIndex oxygen[4] = {piOxMgL, piOxMlL, piOxUmolKg, piOxUmolL};
    // OxygenUnit 0..3 selects mg/l, ml/l, umol/kg or umol/l; any other value falls back to mg/l.
    OxParam = ParamDescriptors[OxygenUnit < 4 ? oxygen[OxygenUnit] : piOxMgL];
    ParamDescriptors[piTurbidity] = ParamDescriptors[TurbidityUnitNTU ? piTurbidityNTU : piTurbidityFTU];
    // Must run before the channel oxygen descriptors, since it sets OxParam's neighbours in the
    // same order UpdateSensorFlags would.
    SetupParamDescriptors();
    Opt1OxParam = channelOxDescriptor(Opt1IsRinko);
    Opt2OxParam = channelOxDescriptor(Opt2IsRinko);

    TParamDescriptor& depth = ParamDescriptors[piDepth];
    depth.Name = depth.ShortName = DepthDescriptorName();
    depth.UnitText = DepthMode == 0 ? "db" : "m";
    // The renamed depth descriptor replaces VertParam only when there is no air pressure, and
    // keeps the decimals SetupParamDescriptors chose from the probe model.
    if (!HasAP) {
        const uint8_t decimals = VertParam.Decimals;
        VertParam = depth;
        VertParam.Decimals = decimals;
    }
}

} // namespace kvdata
