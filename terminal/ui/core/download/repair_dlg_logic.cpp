/*
 * Holds the widget-free rules of the repair dialogs. The reference-line boxes exclude each other
 * in set pairs and groups, and RefLineMask turns the checks into a sensor mask. TOptPrmLogic fills
 * both optional channels' boxes from the open set's mask and descriptors at FormShow and remembers
 * them in shown_. Ok then compares the boxes with that snapshot and stores only what changed.
 */
#include "terminal/ui/core/download/repair_dlg_logic.h"

using namespace kvdata;
using namespace kvcomm;

namespace kvui {

const std::array<TRefLineBoxText, RefLineBoxCount> RefLineBoxTexts = {{
    {"S", "Salinity"},
    {"C", "Conductivity"},
    {"T", "Temperature"},
    {"D", "Depth (Pressure)"},
    {"c", "Sound velocity"},
    {"OX", "Oxygen"},
    {"OP", "Option"},
    {"OF", "Fluorescence"},
    {"OFOF", "Dual Fluorescence"},
    {"OT", "Turbidity"},
    {"OTOT", "Dual Turbidity"},
}};

TRefLineChecks RefLineDefaultChecks()
{
    TRefLineChecks c{};
    c[rbT] = true;
    c[rbD] = true;
    return c;
}

void RefLineBoxChecked(TRefLineChecks& c, TRefLineBox box)
{
    c[box] = true;
    // S and C exclude each other. OF and OT may be checked together but clear both dual boxes. A
    // dual box clears the three other optical boxes.
    switch (box) {
    case rbS: c[rbC] = false; break;
    case rbC: c[rbS] = false; break;
    case rbOF:
    case rbOT:
        c[rbOFOF] = false;
        c[rbOTOT] = false;
        break;
    case rbOFOF:
        c[rbOF] = c[rbOT] = c[rbOTOT] = false;
        break;
    case rbOTOT:
        c[rbOF] = c[rbOT] = c[rbOFOF] = false;
        break;
    default: break;
    }
}

TSensorMask RefLineMask(const TRefLineChecks& c)
{
    TSensorMask m = 0;
    if (c[rbS]) m |= smSal;
    if (c[rbC]) m |= smCond;
    if (c[rbT]) m |= smTemp;
    if (c[rbD]) m |= smDepth;
    if (c[rbCv]) m |= smSoundVel;
    if (c[rbOX]) m |= smOxygen;
    if (c[rbOP]) m |= smOP;
    if (c[rbOF]) m |= smFluor1;
    if (c[rbOFOF]) m |= smFluor1 | smFluor2;
    // OT goes to turbidity channel 2 only when OF takes channel 1. OF+OT gives smFluor1|smTurb2,
    // while OT alone gives smTurb1.
    if (c[rbOT]) m |= c[rbOF] ? smTurb2 : smTurb1;
    if (c[rbOTOT]) m |= smTurb1 | smTurb2;
    return m;
}

std::string RefLineHeading(int32_t measNo)
{
    return "The following referecne line is received at meas no.: " + std::to_string(measNo);
}

std::string DateLineHeading(int32_t measNo)
{
    return "The following date line is received at meas no.: " + std::to_string(measNo);
}

// ---- optional channels ----------------------------------------------------

const std::vector<std::string> OptLongItems = {"Turbidity", "Fluorescense"};
const std::vector<std::string> OptShortItems = {"T (FTU)", "F (\xC2\xB5g/l)"};
const std::vector<std::string> OptUnitItems = {"FTU", "\xC2\xB5g/l"};

namespace {

void show(TOptChannelBoxes& b, const TParamDescriptor& d)
{
    b.Long = d.Name;
    b.Short = d.ShortName;
    b.Unit = d.UnitText;
}

} // namespace

void TOptPrmLogic::FormShow()
{
    const TSensorMask m = MeasHeader.SensorMask;
    // A channel counts as oxygen when it is an optical oxygen sensor, or an OS sensor whose oxygen
    // mark is set.
    const bool ox1 = (m & smOptOx1) != 0 || ((m & smOS1) != 0 && (m & smOS1IsOx) != 0);
    const bool ox2 = (m & smOptOx2) != 0 || ((m & smOS2) != 0 && (m & smOS2IsOx) != 0);
    // A box whose state changes runs its click handler.
    if (Ch[0].Ox != ox1)
        OxClicked(0, ox1);
    if (Ch[1].Ox != ox2)
        OxClicked(1, ox2);
    showChannel1();
    showChannel2();
    // This snapshot is what Ok compares against.
    shown_[0] = Ch[0];
    shown_[1] = Ch[1];
}

void TOptPrmLogic::OxClicked(int channel, bool checked)
{
    Ch[channel].Ox = checked;
    if (channel == 0) {
        // Checking the box reloads the channel's custom descriptor from ParamDescriptors;
        // unchecking keeps the current one.
        if (checked)
            Opt1Custom = ParamDescriptors[piOptional];
        showChannel1();
    } else {
        if (checked)
            Opt2Custom = ParamDescriptors[piOptional2];
        showChannel2();
    }
}

void TOptPrmLogic::showChannel1()
{
    TOptChannelBoxes& b = Ch[0];
    // Only OS, OP or RINKO channels are editable; others show the fixed parameter with every box
    // disabled.
    if (Opt1IsOS || HasOP || Opt1IsRinko) {
        show(b, Opt1Custom);
        b.ListsEnabled = !b.Ox;
        b.OxEnabled = true;
    } else {
        show(b, Opt1Param);
        b.ListsEnabled = b.OxEnabled = false;
    }
}

void TOptPrmLogic::showChannel2()
{
    TOptChannelBoxes& b = Ch[1];
    if (Opt2IsOS || HasOP || Opt2IsRinko) {
        // With oxygen checked, channel 2 shows the OS oxygen-saturation descriptor. Otherwise an
        // OS or RINKO channel's custom descriptor is reset to PAR before it is shown.
        if (b.Ox) {
            show(b, ParamDescriptors[piOptOSOxSat]);
        } else {
            if (Opt2IsOS || Opt2IsRinko)
                Opt2Custom = ParamDescriptors[piOptPAR];
            show(b, Opt2Custom);
        }
        b.ListsEnabled = !b.Ox;
        b.OxEnabled = true;
    } else {
        show(b, Opt2Param);
        b.ListsEnabled = b.OxEnabled = false;
    }
}

void TOptPrmLogic::ListChosen(int channel, int list, const std::string& text)
{
    const std::vector<std::string>* lists[3] = {&OptLongItems, &OptShortItems, &OptUnitItems};
    std::string* boxes[3] = {&Ch[channel].Long, &Ch[channel].Short, &Ch[channel].Unit};
    *boxes[list] = text;
    for (std::size_t i = 0; i < lists[list]->size(); ++i) {
        if ((*lists[list])[i] != text)
            continue;
        for (int k = 0; k < 3; ++k)
            if (k != list)
                *boxes[k] = (*lists[k])[i];
    }
}

bool TOptPrmLogic::Ok(std::string* why)
{
    TOptChannelNames names[2];
    for (int ch = 0; ch < 2; ++ch) {
        const TOptChannelBoxes& now = Ch[ch];
        const TOptChannelBoxes& was = shown_[ch];
        // Store starts at 0, and a key bit is added only for a box that differs from the showing.
        names[ch] = TOptChannelNames{now.Long, now.Short, now.Unit, now.Ox, 0};
        if (now.Long != was.Long)
            names[ch].Store |= OptKeyHeading;
        if (now.Short != was.Short)
            names[ch].Store |= OptKeyShortHeading;
        if (now.Unit != was.Unit)
            names[ch].Store |= OptKeyUnit;
        if (now.Ox != was.Ox)
            names[ch].Store |= OptKeyIsOx;
    }
    return WriteOptionalChannelNames(names[0], names[1], why);
}

} // namespace kvui
