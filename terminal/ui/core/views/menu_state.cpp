#include "terminal/ui/core/views/menu_state.h"

#include "terminal/data/globals.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/sensor_mask.h"

using namespace kvdata;

namespace kvui {

namespace {

GraphItems items(const std::string& caption, const std::string& depthHint, const std::string& timeHint,
                 const std::string& graphHint)
{
    return GraphItems{true, caption, depthHint, timeHint, graphHint};
}

} // namespace

MenuState ComputeMenuState(const std::string& AppTitle, int32_t GraphKind)
{
    MenuState m;
    m.GraphKind = GraphKind;
    if (!RecordsLoaded) {
        m.WindowCaption = AppTitle;
        return m;
    }
    m.SetOpen = true;
    m.ComputeSoundV = HasSalOrCond;
    m.DepthCommands = !HasAP && !DepthOnly;
    m.ScalingVerticalLabel = HasAP ? "Air pressure" : "Depth";
    m.SetCommands = true;
    m.WindowCaption = AppTitle + " - " + SensorMaskText(MeasHeader.SensorMask, MeasHeader.ProbeModel) + " - " +
                      MeasFileBase;
    m.TSVisible = HasTemp && HasSal;

    if (HasSalOrCond) {
        m.First = items("&Salinity / Temperature", "Salinity and Temperature / depth graph",
                        "Salinity and Temperature / time graph", "Salinity and Temperature graph");
        m.FirstDepthItemsVisible = true;
        m.SalinityItemsVisible = HasSal;
        m.ConductivityItemsVisible = HasCond;
    } else {
        m.GraphKind = gkSalTemp;
        m.SalinityItemsVisible = true;
        if (HasTemp && HasAP)
            m.First = items("&Temperature / Air pressure", "Temperature and Air pressure/ depth graph",
                            "Temperature and Air pressure/ time graph", "Temperature and Air pressure graph");
        else if (HasAP)
            m.First = items("&Pressure", "Temperature / depth graph", "Air pressure / time graph",
                            "Air pressure graph");
        else
            m.First = items("&Temperature", "Temperature / depth graph", "Temperature / time graph",
                            "Temperature graph");
    }

    if (HasSoundVel || HasDensity) {
        std::string caption = "Sound &velocity";
        std::string stem = "Sound velocity";
        if (HasSoundVel && HasDensity) {
            caption += " / sigma T";
            stem += " and sigma T";
        } else if (!HasSoundVel) {
            caption = "Si&gma T";
            stem = "Sigma T";
        }
        m.SoundVelocity = items(caption, stem + " / depth graph", stem + " / time graph", stem + " graph");
    } else if (m.GraphKind == gkSoundVelDensity) {
        m.GraphKind = gkSalTemp;
    }

    m.OxygenVisible = HasOxygen;
    if (!HasOxygen && m.GraphKind == gkOxygen)
        m.GraphKind = gkSalTemp;
    m.Optional1Visible = HasOptional;
    m.Optional2Visible = HasOptional && HasOpt2 && (Opt1IsOp || Opt2IsOp || Opt1IsRinko || Opt2IsRinko);
    // The second channel's kind falls back to the first, and that to the
    // first graph when the set has no optional channel at all.
    if (!m.Optional2Visible && m.GraphKind == gkOptional2)
        m.GraphKind = gkOptional1;
    if (!HasOptional && m.GraphKind == gkOptional1)
        m.GraphKind = gkSalTemp;
    return m;
}

SensorCaptions ComputeSensorCaptions()
{
    SensorCaptions c;
    if (HasSalOrCond) {
        c.AirPressureDialog = "Update barometric pressure";
        c.AirPressureItem = "&Update barometric pressure...";
    } else {
        c.AirPressureDialog = "Update barometric pressure / salinity / Chart Datum (dbar)";
        c.AirPressureItem = "&Update barometric pressure / salinity / Chart Datum...";
    }
    c.AirPressureHint = ".Update barometric pressure for calculating Ox " + OxParam.UnitText;
    c.ConvertEnabled = HasSal != HasCond;
    c.ConvertItem = HasCond ? "Conv&ert conductivity to salinity" : "Conv&ert salinity to conductivity";
    return c;
}

} // namespace kvui
