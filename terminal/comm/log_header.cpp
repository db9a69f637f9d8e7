// The typed header of a live log: the user gives the instrument number, the
// sensor code, the start date and time, the interval and (with GPS positions)
// the start position; the raw log of the read-out starts with them.
#include <filesystem>
#include <fstream>

#include "platform/date_stamp.h"
#include "platform/prompt.h"
#include "platform/text.h"
#include "terminal/comm/data_line.h"
#include "terminal/comm/download_session.h"
#include "terminal/data/date_time.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/sensor_mask.h"

using namespace kvdata;

namespace kvcomm {

namespace {

// "yy-mm-dd" or "hh-nn-ss": three two-character numbers at 1-2, 4-5 and 7-8.
bool threeFields(const std::string& text, int& a, int& b, int& c)
{
    // Anything but exactly eight characters is refused; the fields are read at 0, 3 and 6, and the
    // characters at 2 and 5 are not looked at.
    if (text.size() != 8)
        return false;
    int32_t v[3];
    for (int i = 0; i < 3; ++i)
        if (!ReadInteger(text.substr(static_cast<std::size_t>(i) * 3, 2), v[i]))
            return false;
    a = v[0];
    b = v[1];
    c = v[2];
    return true;
}

std::string two(int v) { return ZeroPad(std::to_string(v), 2); }

void errorAt(const std::string& text) { platform::showError(text); }

// Uses the data folder when it names an existing directory, then the temp environment variable,
// then TMPDIR, then /tmp; the error_code form keeps is_directory from throwing on a bad path.
std::string rawLogFolder(const std::string& dataFolder)
{
    std::error_code ec;
    if (!dataFolder.empty() && std::filesystem::is_directory(dataFolder, ec))
        return dataFolder;
    std::string t = GetEnvVar("temp");
    if (t.empty())
        t = GetEnvVar("TMPDIR");
    return t.empty() ? std::string("/tmp") : t;
}

} // namespace

// Reads the leading digits of the trimmed text (first 10 characters), skips blanks and needs a
// unit character after them: M or m multiplies by 60, any other character keeps seconds. For
// example "5 min" gives 300 and "30 s" gives 30, while "30" alone fails because nothing follows
// the digits.
bool ParseTypedInterval(const std::string& Text, int& Seconds)
{
    const std::string t = platform::trimBlanks(Text).substr(0, 10);
    std::size_t i = 0;
    long n = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        n = n * 10 + (t[i++] - '0');
    if (i == 0)
        return false;
    while (i < t.size() && t[i] == ' ')
        ++i;
    if (i >= t.size())
        return false;
    if (t[i] == 'M' || t[i] == 'm')
        n *= 60;
    // The value goes into the int16_t SeriesTemplate.Interval, so anything above 32767 seconds is
    // refused.
    if (n > 32767)
        return false;
    Seconds = static_cast<int>(n);
    return true;
}

// Checks the fields in screen order and returns the first one that fails so the caller can focus
// it; SeriesTemplate and the raw log are touched only after all pass, but MeasHeader's file type,
// sensor mask and probe model are already written once the sensor step passes.
TypedField TDownloadSession::OkBtn2Click()
{
    // 1. Instrument number.
    int32_t inst = 0;
    if (!ReadInteger(Edit1, inst)) {
        errorAt("Error in instrument number field");
        return TypedField::InstrumentNo;
    }
    // 2. Sensors.
    const TSensorMask mask = SensorTextToMask(EditInstr);
    const uint8_t model = ProbeModelFromText(EditInstr);
    if (mask == 0) {
        errorAt("Set instrument type");
        return TypedField::SensorCode;
    }
    const std::string readBack = SensorMaskText(mask, model);
    // When the mask read back as text differs from what was typed, the user confirms the
    // normalized text; any answer but Yes sends focus back to the sensor field.
    if (readBack != EditInstr &&
        platform::ask("Instrument type: " + readBack + "?", platform::Buttons::YesNo) != platform::Answer::Yes)
        return TypedField::SensorCode;
    MeasHeader.FileType = MeasHeader.OrigFileType = CurrentFileType;
    MeasHeader.SensorMask = static_cast<int32_t>(mask);
    MeasHeader.ProbeModel = model;
    UpdateSensorFlags("");
    // 3. Start date.
    int yy = 0, mm = 0, dd = 0;
    TDateTime day = 0;
    // yy must be a two-digit year; FullYear widens it before TryEncodeDate checks it together with
    // month and day.
    if (!threeFields(Edit4, yy, mm, dd) || yy < 0 || yy > 99 ||
        !TryEncodeDate(FullYear(static_cast<uint8_t>(yy)), mm, dd, day)) {
        errorAt("Error in date field. Use YY-MM-DD.");
        return TypedField::Date;
    }
    // 4. Start time.
    int hh = 0, nn = 0, ss = 0;
    TDateTime tod = 0;
    if (!threeFields(Edit5, hh, nn, ss) || !TryEncodeTime(hh, nn, ss, 0, tod)) {
        errorAt("Error in time field. Use HH-MM-SS.");
        return TypedField::Time;
    }
    // 5. Interval.
    int interval = 0;
    if (!ParseTypedInterval(Edit3, interval)) {
        errorAt("Error in interval field. Use ### min/sec.");
        return TypedField::Interval;
    }
    // 6. Start position.
    double lat = 0, lon = 0;
    if (UseGpsPos) {
        const TGpsPanel& p = LogPosEdits;
        lat = DegMinToDegrees(p.LatDeg, p.LatMin, false, p.LatNS);
        // A result below the valid range is taken as the converter's sign of a bad degree or
        // minute field, for longitude just as for latitude.
        if (lat < -90) {
            errorAt("Error in latitude field. Use ## deg and ##.### decimal minutes.");
            return TypedField::LatDeg;
        }
        lon = DegMinToDegrees(p.LonDeg, p.LonMin, true, p.LonEW);
        if (lon < -180) {
            errorAt("Error in longitude field. Use ### deg and ##.### decimal minutes.");
            return TypedField::LonDeg;
        }
    }
    // 7. Accepted.
    SeriesTemplate.Year = static_cast<uint8_t>(yy);
    SeriesTemplate.Month = static_cast<uint8_t>(mm);
    SeriesTemplate.Day = static_cast<uint8_t>(dd);
    SeriesTemplate.Hour = static_cast<uint8_t>(hh);
    SeriesTemplate.Min = static_cast<uint8_t>(nn);
    SeriesTemplate.Sec = static_cast<uint8_t>(ss);
    SeriesTemplate.Interval = static_cast<int16_t>(interval);
    SelInterval = interval;
    if (UseGpsPos) {
        StartPosLat = lat;
        StartPosLon = lon;
    }
    // Minutes are used only for whole minutes of at least 60 seconds: 300 gives "5MIN", 90 gives
    // "90SEC", 30 gives "30SEC".
    Caption = interval < 60 || interval % 60 != 0 ? std::to_string(interval) + "SEC"
                                                  : std::to_string(interval / 60) + "MIN";
    const std::string code = SensorMaskText(mask, model);
    std::string folder = rawLogFolder(DataFolder);
    if (folder.back() != '/')
        folder += '/';
    // The name joins folder, instrument number, sensor code and a local time stamp. If a file of
    // that name already exists, or creating or writing the header fails, RawLogName is cleared, so
    // an empty name means no raw log for this series.
    RawLogName = folder + "kv500logtemp" + std::to_string(inst) + code + platform::localStamp("yyyymmddhhnnss") + ".txt";
    std::error_code ec;
    if (std::filesystem::exists(RawLogName, ec)) {
        RawLogName.clear();
    } else {
        std::ofstream f(RawLogName, std::ios::binary);
        if (f)
            f << "DATE " << two(yy) << "-" << two(mm) << "-" << two(dd) << " TIME " << two(hh) << "-" << two(nn)
              << "-" << two(ss) << " INTV " << Caption << "\r\n"
              << code << " REF NO " << inst << "\r\n";
        if (!f)
            RawLogName.clear();
    }
    MeasHeader.InstrumentNo = inst;
    UpdateSensorFlags("");
    RefSeen = DateSeen = NewSeries = true;
    LabelAction = "Receiveing masurement number";
    LineState = lsData;
    Page = TDownloadPage::Default;
    changed();
    return TypedField::None;
}

} // namespace kvcomm
