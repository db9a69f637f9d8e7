#include "terminal/data/recalc.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <unistd.h>
#include <vector>

#include "platform/prompt.h"
#include "platform/text.h"
#include "terminal/data/computing.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sensor_mask.h"

namespace kvdata {

namespace {

// What a recalculation changes of the open set, kept so that a cancelled one
// leaves the set as it was.
class SetSnapshot {
public:
    SetSnapshot() : header_(MeasHeader), base_(MeasFileBase)
    {
        const int32_t n = StoredMeasCount();
        records_.reserve(std::size_t(n));
        for (int32_t i = 0; i < n; ++i)
            records_.push_back(MeasRec(i));
    }
    void Restore() const
    {
        for (std::size_t i = 0; i < records_.size(); ++i)
            MeasRec(int32_t(i)) = records_[i];
        MeasHeader = header_;
        MeasFileBase = base_;
        UpdateSensorFlags(base_);
    }

private:
    TMeasFileHeader header_;
    std::string base_;
    std::vector<TMeasRecord> records_;
};

std::string stripExt(const std::string& name)
{
    const auto slash = name.find_last_of('/');
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return name;
    return name.substr(0, dot);
}

// The save dialog and overwrite question of the conversions. The new base
// name, or nothing when the user cancelled or declined to replace a set.
std::optional<std::string> chooseTargetBase()
{
    platform::FileChoice c;
    c.kind = platform::FileChoice::Kind::Save;
    c.title = "Save converted file as";
    c.filter = "Measurement Files (*.KV5)|*.KV5";
    c.defaultExt = "KV5";
    c.initialDir = SaveDialog.InitialDir;
    const auto chosen = platform::prompt().chooseFile(c);
    if (!chosen)
        return std::nullopt;
    const std::string base = stripExt(*chosen);
    SaveDialog.InitialDir = platform::folderOf(*chosen);
    if (!MayReplaceFileCaseless(base + ".KV5"))
        return std::nullopt;
    return base;
}

// Writes the converted set under its new name with everything of its source
// set, and tells the user what could not be written. A write that put nothing
// in place leaves the open set as it was before the command.
void writeNewSet(const SetSnapshot& before, const std::string& source)
{
    const std::string target = MeasFileBase;
    const bool ok = WriteMeasFileAs(source, false);
    if (!ok && !MeasFileWriteCommitted()) {
        const std::string why = MeasFileError();
        before.Restore();
        if (!BatchMode)
            platform::showError("Could not write " + target + ".KV5" + "\r" + why);
        return;
    }
    UpdateSensorFlags(MeasFileBase);
    if (!ok)
        ReportMeasFileError();
    ReportIniCopyError();
}

} // namespace

bool ConfirmRecalcSoundVelocity()
{
    if (!HasSoundVel)
        return true;
    return platform::ask("Do you want to recalculate sound velocity for this STDc-file", platform::Buttons::YesNo,
                         platform::Icon::Question)
           == platform::Answer::Yes;
}

bool RecalcSoundVelocity(const std::string& MainOldTo)
{
    const SetSnapshot before;
    TComputingScope progress(TComputingLogic::DefaultLabel);
    const int32_t n = StoredMeasCount();
    for (int32_t i = 0; i < n; ++i) {
        if (i % 4096 == 0 && progress.Step(i, n)) {
            before.Restore();
            return false;
        }
        TMeasRecord& r = MeasRec(i);
        const double S = HasSal ? r.Sal : DerivedSalinity(r.Press, r.Cond, r.Temp);
        r.SoundVel = DerivedSoundVelocity(r.Press, r.Temp, S);
    }
    const bool ok = MainOldTo.empty() ? WriteMeasFile(false, false) : WriteMeasFileMovingMain(MainOldTo);
    if (!ok && !MeasFileWriteCommitted())
        before.Restore();
    return ok;
}

void ComputeSoundVelocityFile()
{
    if (!HasSalOrCond || !ConfirmRecalcSoundVelocity() || !RecordsLoaded)
        return;
    const std::string base = MeasFileBase;
    const std::string oldStd = FindFileCaseless(base + ".std");
    if (!oldStd.empty() && ::unlink(oldStd.c_str()) != 0) {
        platform::showError(oldStd + "\r" + ErrnoText(errno));
        return;
    }
    platform::inform(base + ".KV5" + "\r" + "This file is renamed" + "\r" + "to: " + base + ".STD");
    const std::string kv5 = FindFileCaseless(base + ".KV5");
    // The header as the file has it.
    TMeasFile f;
    TMeasFileHeader h;
    if (kv5.empty() || !f.Open(kv5, false) || !f.ReadHeader(h)) {
        platform::showError(base + ".KV5" + "\r" + (kv5.empty() ? std::string("This file cannot be found.")
                                                               : std::string("This file cannot be read.")));
        return;
    }
    f.Close();
    const TMeasFileHeader header = MeasHeader;
    MeasHeader = h;
    MeasHeader.SensorMask |= smSoundVel;
    UpdateSensorFlags(base);

    // The new main file is complete before the old one moves: the old one
    // takes the name .STD in the same commit that puts the new set in place,
    // so the set has a main file at every moment.
    TComputingScope progress(TComputingLogic::DefaultLabel);
    if (RecalcSoundVelocity(base + ".STD"))
        return;
    if (!progress.Cancelled() && MeasFileWriteCommitted()) {
        ReportMeasFileError();  // written, but not every record
        return;
    }
    // Cancelled or not written: the set is as it was.
    MeasHeader = header;
    UpdateSensorFlags(base);
    if (!progress.Cancelled())
        ReportMeasFileError();
}

void ConvertConductivityFile()
{
    if (!RecordsLoaded || !HasSalOrCond)
        return;
    const std::string oldBase = MeasFileBase;
    const auto target = chooseTargetBase();
    if (!target)
        return;
    const SetSnapshot before;
    MeasFileBase = *target;
    MeasHeader.SensorMask ^= (smSal | smCond);
    // The channel settings are the source's until its .INI goes with the new
    // set, not those of a set the new one replaces.
    UpdateSensorFlags(oldBase);

    TComputingScope progress(HasCond ? "Computing conductivity" : "Computing salinity");
    const int32_t n = StoredMeasCount();
    for (int32_t i = 0; i < n; ++i) {
        if (i % 256 == 0 && progress.Step(i, n)) {
            before.Restore();
            return;
        }
        TMeasRecord& r = MeasRec(i);
        if (HasCond)
            r.Cond = DerivedConductivity(r.Press, r.Sal, r.Temp);
        else if (HasSal)
            r.Sal = DerivedSalinity(r.Press, r.Cond, r.Temp);
    }
    MeasHeader.SensorMask |= (smSal | smCond);
    UpdateSensorFlags(oldBase);
    writeNewSet(before, oldBase);
}

void CorrectWrongSalinity()
{
    if (!RecordsLoaded || !HasSalOrCond)
        return;
    const std::string oldBase = MeasFileBase;
    const auto target = chooseTargetBase();
    if (!target)
        return;
    const SetSnapshot before;
    MeasFileBase = *target;
    UpdateSensorFlags(oldBase);
    if (MeasHeader.OrigFileType > 0)
        MeasHeader.OrigFileType = static_cast<int16_t>(-MeasHeader.OrigFileType);

    TComputingScope progress(HasCond ? "Correcting conductivity" : "Correcting salinity");
    const int32_t n = StoredMeasCount();
    for (int32_t i = 0; i < n; ++i) {
        if (i % 256 == 0 && progress.Step(i, n)) {
            before.Restore();
            return;
        }
        TMeasRecord& r = MeasRec(i);
        if (HasCond) {
            r.Cond = DerivedSalinity(r.Press, r.Cond, r.Temp);
            r.Sal = DerivedSalinity(r.Press, r.Cond, r.Temp);
        } else if (HasSal) {
            r.Sal = DerivedConductivity(r.Press, r.Sal, r.Temp);
            r.Cond = DerivedConductivity(r.Press, r.Sal, r.Temp);
        }
    }
    writeNewSet(before, oldBase);
}

void RecalcDerivedValues(const std::string& BaseName)
{
    if (HasSal == HasCond && HasSoundVel)
        return;
    const int32_t n = StoredMeasCount();
    for (int32_t i = 0; i < n; ++i) {
        TMeasRecord& r = MeasRec(i);
        if (!HasSal)
            r.Sal = DerivedSalinity(r.Press, r.Cond, r.Temp);
        else if (!HasCond)
            r.Cond = DerivedConductivity(r.Press, r.Sal, r.Temp);
        if (!HasSoundVel)
            r.SoundVel = DerivedSoundVelocity(r.Press, r.Temp, r.Sal);
    }
    MeasHeader.SensorMask |= (smSal | smCond | smSoundVel);
    UpdateSensorFlags(BaseName);
}

void CopyFileTo(const std::string& Source, const std::string& Target)
{
    std::string bytes;
    if (ReadWholeFile(Source, bytes, std::size_t(1) << 30))
        WriteFileSafely(Target, bytes.data(), bytes.size());
}

} // namespace kvdata
