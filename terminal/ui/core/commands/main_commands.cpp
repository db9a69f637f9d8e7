/*
 * Runs the main window's menu commands against the open measurement set held in the kvdata
 * globals, and reports back through the optional callbacks of TSetChangedViews. A command that
 * needs data first checks RecordsLoaded and otherwise shows "No file opened". After a change,
 * setChanged reloads the series views, recomputes the selection statistics and refreshes, in that
 * order. Recalculations run inside a guard object that turns their menu item off and on again.
 * GpsDatagramLines and BuildKindOf read no set state and build their answer from their arguments
 * alone.
 */
#include "terminal/ui/core/commands/main_commands.h"

#include "platform/lines.h"
#include "platform/prompt.h"
#include "platform/text.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/recalc.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/sensor_mask.h"

using namespace kvdata;

namespace kvui {

namespace {

// One modal prompt with the given text, icon and buttons; returns the button the user pressed.
platform::Answer ask(const std::string& text, platform::Icon icon, platform::Buttons buttons)
{
    platform::Message m;
    m.text = text;
    m.icon = icon;
    m.buttons = buttons;
    return platform::prompt().ask(m);
}

const char kStars[] = "*****************************";

} // namespace

void ShowNoFileOpened()
{
    ask("No file opened", platform::Icon::Information, platform::Buttons::Ok);
}

namespace {

// The order matters: the series views are reloaded before the statistics are recomputed, and the
// refresh comes last so it shows the new statistics. An empty callback is skipped, and statistics
// are computed only while records are loaded.
void setChanged(const TSetChangedViews& views)
{
    if (views.seriesLoaded)
        views.seriesLoaded();
    if (RecordsLoaded)
        ComputeSelectionStats();
    if (views.refresh)
        views.refresh();
}

// The menu item of a running recalculation: off while it runs, on again
// afterwards whatever happened.
class ItemOffWhileRunning {
public:
    explicit ItemOffWhileRunning(const std::function<void(bool)>& enable) : enable_(enable)
    {
        if (enable_)
            enable_(false);
    }
    ~ItemOffWhileRunning()
    {
        if (enable_)
            enable_(true);
    }
    ItemOffWhileRunning(const ItemOffWhileRunning&) = delete;
    ItemOffWhileRunning& operator=(const ItemOffWhileRunning&) = delete;

private:
    // Holds a reference, so the std::function must outlive the guard; in recalculation it is the
    // caller's argument, which does.
    const std::function<void(bool)>& enable_;
};

// The inner block ends the guard before setChanged, so the item is on again before the views
// refresh. The destructor also runs if run() throws, so the item never stays off.
void recalculation(void (*run)(), const TSetChangedViews& views, const std::function<void(bool)>& itemEnabled)
{
    if (!RecordsLoaded) {
        ShowNoFileOpened();
        return;
    }
    {
        ItemOffWhileRunning off(itemEnabled);
        run();
    }
    setChanged(views);
}

} // namespace

void ComputeSoundVelocityCommand(const TSetChangedViews& views, const std::function<void(bool)>& itemEnabled)
{
    recalculation(&ComputeSoundVelocityFile, views, itemEnabled);
}

void ConvertConductivityCommand(const TSetChangedViews& views, const std::function<void(bool)>& itemEnabled)
{
    recalculation(&ConvertConductivityFile, views, itemEnabled);
}

void SetHeadingOptCommand(const TSetChangedViews& views, const std::function<bool()>& showDialog)
{
    if (!RecordsLoaded) {
        ShowNoFileOpened();
        return;
    }
    // The dialog changes the mask only through an OS channel's oxygen mark
    // the user changed; the .KV5 takes that bit and keeps every other byte,
    // also a mark that only the set's .INI overrides.
    const TSensorMask before = MeasHeader.SensorMask;
    // A missing dialog or Cancel writes nothing and leaves the views as they are.
    if (!showDialog || !showDialog())
        return;
    // XOR gives the bits that differ between before and after, and the AND keeps only the two OS
    // oxygen marks. For example, a user who clears the mark of OS channel 1 passes smOS1IsOx
    // alone. A failed rewrite is reported, but the views still update.
    if (!RewriteSensorMaskBits((before ^ MeasHeader.SensorMask) & (smOS1IsOx | smOS2IsOx)))
        ReportMeasFileError();
    setChanged(views);
}

void CalcDensityCommand(bool checked, const TSetChangedViews& views)
{
    // The flag is set before UpdateSensorFlags, so the flags and then the statistics see the new
    // choice.
    CalcDensity = checked;
    UpdateSensorFlags("");
    if (RecordsLoaded)
        ComputeSelectionStats();
    if (views.updateMenus)
        views.updateMenus();
    if (views.refresh)
        views.refresh();
}

void CorrectWrongDataCommand(const TSetChangedViews& views)
{
    if (!RecordsLoaded) {
        ShowNoFileOpened();
        return;
    }
    std::string question;
    // Only a set with exactly one of salinity and conductivity gets a question; both or neither
    // leaves it empty.
    if (HasSal && !HasCond)
        question = "This function will adjust salinity values upwards to correct errors made by KV500W program "
                   "when reading old file.";
    else if (HasCond && !HasSal)
        question = "This function will adjust conductivity values downwards to correct errors made by KV500W "
                   "program when reading old file..";
    if (question.empty()) {
        ask("This file is not affected by the conversion error", platform::Icon::Information,
            platform::Buttons::Ok);
        return;
    }
    if (ask(question, platform::Icon::Information, platform::Buttons::OkCancel) != platform::Answer::Ok)
        return;
    // OrigFileType above 11 or below 0 asks a second, Yes/No question. Values 0 to 11 go straight
    // to the correction.
    const int orig = MeasHeader.OrigFileType;
    std::string again;
    if (orig > 11)
        again = std::string("This file is downloaded from instrument by program version 3.19.0 or later and is "
                            "probably correct.\r\n") +
                kStars + "\r\nDo you still want to adjust this file?\r\n" + kStars;
    else if (orig < 0)
        again = std::string("This file is already adjusted and is probably correct.\r\n") + kStars +
                "\r\nDo you still want to adjust this file? \r\n" + kStars;
    if (!again.empty() &&
        ask(again, platform::Icon::Question, platform::Buttons::YesNo) != platform::Answer::Yes)
        return;
    CorrectWrongSalinity();
    if (views.seriesLoaded)
        views.seriesLoaded();
    if (RecordsLoaded)
        ComputeSelectionStats();
    if (views.refresh)
        views.refresh();
}

void ConvertToRinko(const TSetChangedViews& views)
{
    if (!RecordsLoaded) {
        ShowNoFileOpened();
        return;
    }
    // Clears every bit of kRinkoClearBits, then sets kRinkoSetBits; a bit only in the clear mask
    // ends up 0.
    MeasHeader.SensorMask = (MeasHeader.SensorMask & ~kRinkoClearBits) | kRinkoSetBits;
    UpdateSensorFlags("");
    // A failed .KV5 write is reported but does not stop the settings write. Unlike setChanged, no
    // selection statistics are recomputed here.
    if (!WriteMeasFile(false, false))
        platform::showError(MeasFileError());
    std::string why;
    if (!WriteIsOxSettings(&why))
        platform::showError(why);
    if (views.seriesLoaded)
        views.seriesLoaded();
    if (views.refresh)
        views.refresh();
}

std::vector<std::string> GpsDatagramLines(std::string_view datagram, const std::string& header)
{
    // Only the first 1000 bytes are looked at, then trimmed before being cut into lines.
    const std::string text = platform::trimControls(datagram.substr(0, 1000));
    std::vector<std::string> out;
    platform::forEachLine(text, [&](std::string_view line) {
        // Empty lines stand between sentences whose line ends were doubled.
        if (line.empty())
            return;
        // The header at the third character or later: a relayed sentence.
        const size_t at = header.empty() ? std::string::npos : line.find(header);
        // A header at position 0 or 1 keeps the line. With header "$GP", "$GPGGA,..." is kept (at
        // 0) and "xx$GPGGA,..." is dropped (at 2). An empty header keeps every non-empty line.
        if (at == std::string::npos || at < 2)
            out.emplace_back(line);
    });
    return out;
}

// Debug adds its note first; prerelease wins over special build for the title. Example: flags 0x21
// give the title with " Special Build ", the repair item, the RINKO button and two notes (3000 ms,
// then 1000 ms).
TBuildKind BuildKindOf(uint32_t fixedFlags, const std::string& internalName)
{
    TBuildKind k;
    k.title = internalName;
    k.repairVisible = (fixedFlags & kVsSpecialBuild) != 0;
    if (fixedFlags & kVsDebug)
        k.notes.push_back({"Debug versjon", 3000});
    if (fixedFlags & kVsPrerelease) {
        k.title += " Test Build ";
        k.notes.push_back({"Test versjon", 1000});
    } else if (fixedFlags & kVsSpecialBuild) {
        k.title += " Special Build ";
        k.rinkoButton = true;
        k.notes.push_back({"Spesialversjon", 1000});
    }
    return k;
}

} // namespace kvui
