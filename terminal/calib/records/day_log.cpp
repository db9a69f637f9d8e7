/*
 * Builds the calibration day log's path, header and entries, and appends an entry to it.
 * DayLogName and DayLogHeader give the file and its first line. The two entry functions take a
 * page's coefficients and formula tag and pass its point table to entry, which writes one line per
 * valid row. AppendDayLog reads the whole existing log, adds the entry after it and saves the text
 * as a whole.
 */
#include "terminal/calib/records/day_log.h"

#include <vector>

#include "platform/text.h"
#include "terminal/calib/coefficient_text.h"
#include "terminal/calib/conductivity/conductivity_page.h"
#include "terminal/calib/records/cal_files.h"
#include "terminal/calib/thermistor/thermistor_page.h"
#include "terminal/data/helpers.h"
#include "terminal/data/safe_file.h"

using namespace kvdata;

namespace {

// The point lines of the valid rows, trimmed as a whole (the last line end
// goes), then the tag and the coefficients on the last line.
std::string entry(TPointTable& t, int xDecimals, int yDecimals, const std::string& instrument, TDateTime now,
                  const std::string& tag, const std::vector<long double>& coefficients)
{
    const std::string inst = instrument.empty() ? "0" : instrument;
    const std::string when = FormatStamp(now, "yyyy-mm-dd\thh:nn:ss");
    std::string s;
    for (int r = 1; r <= t.RowCount(); ++r) {
        if (!t.RowValid(r))
            continue;
        s += inst + "\t" + when + "\t" + FormatFixed(t.X.Get(r), xDecimals) + "\t" +
             FormatFixed(t.Y.Get(r), yDecimals) + "\r\n";
    }
    // With no valid row the entry is only a tab, the tag and the coefficients on one line.
    s = platform::trimControls(s);
    s += "\t" + tag;
    for (long double c : coefficients)
        s += "\t" + FormatCoefficient(c);
    return s + "\r\n";
}

} // namespace

std::string DayLogName(const std::string& folder, char kind, TDateTime now)
{
    std::string f = folder;
    if (!f.empty() && f.back() != '/')
        f += '/';
    // The first eight characters of the file stamp are its yyyymmdd part, so every entry of one
    // day and kind goes to the same file.
    return f + "Cal_" + std::string(1, kind) + "_" + FileStamp(now).substr(0, 8) + ".txt";
}

std::string DayLogHeader(char kind)
{
    return "Instrument\tDate\tTime\tN\t" + std::string(1, kind) + "\tFormula\tCa\tCb\tCc\tCd";
}

std::string TemperatureDayEntry(TThermistorPage& page, const std::string& instrument, TDateTime now)
{
    // Only the CoefCount coefficients in use are written, so a three-coefficient fit leaves the Cd
    // column out.
    std::vector<long double> c(page.Coef.begin(), page.Coef.begin() + page.CoefCount);
    return entry(page.Table, 3, 6, instrument, now, "Ln", c);
}

std::string ConductivityDayEntry(TConductivityPage& page, const std::string& instrument, TDateTime now)
{
    static const char* const tags[4] = {"3p", "2p", "MEVO1", "L"};
    // A formula outside 0..3 is written as "3p". "3p" writes four coefficients, "L" two, and "2p"
    // and "MEVO1" three; for example formula 3 gives tag "L" with Ca and Cb.
    const int f = page.Formula >= 0 && page.Formula <= 3 ? page.Formula : 0;
    const int count = f == 0 ? 4 : f == 3 ? 2 : 3;
    std::vector<long double> c(page.Coef.begin(), page.Coef.begin() + count);
    return entry(page.Table, 1, 6, instrument, now, tags[f], c);
}

bool AppendDayLog(const std::string& path, const std::string& header, const std::string& entry, std::string* why)
{
    std::string text;
    if (FileExists(path)) {
        if (!ReadCalibrationText(path, text, why))
            return false;
        // A log someone edited may have lost its last line end.
        if (!text.empty() && text.back() != '\n')
            text += "\r\n";
    } else {
        text = header + "\r\n";
    }
    // The existing text and the new entry are saved together, so the whole log is written in one
    // step.
    return SaveCalibrationText(path, text + entry, why);
}
