/*
 * Builds the data window's view of one converted table and derives everything the window shows
 * from it: the status line, list column widths, which fields may be plotted and which is shown
 * first, the proposed export name, and the plot's points and ranges. makeView picks the plot field
 * once, after the table has moved into the view; plot then reads that field's column and each
 * row's timestamp on every call. exportAllFields asks for a new file through the platform prompt,
 * writes the table's output text through newfile::write, and turns every result other than Written
 * into a runtime_error carrying the user's message.
 */
#include "extension/import/data_view.h"

#include "extension/import/native.h"
#include "extension/import/new_file.h"
#include "extension/import/vyt_text.h"
#include "platform/prompt.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace vyt {

namespace {

bool endsWith(std::string_view s, std::string_view suffix)
{
    // The size test comes first so the subtraction cannot wrap; "T_DATE" against "_DATE" gives 6
    // >= 5, then substr(1) == "_DATE", so true.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool plottable(std::string_view name)
{
    // Exact DATE and TIME, and any name ending in _DATE, _TIME or _separator, are excluded;
    // "START_TIME" is not plottable, "Temp" is.
    return name != "DATE" && name != "TIME" && !endsWith(name, "_DATE") && !endsWith(name, "_TIME") &&
           !endsWith(name, "_separator");
}

std::u16string u16(const std::string& s) { return wide(s, CodePage::Utf8); }

} // namespace

View makeView(Data table, std::string sourceName, bool offerImport)
{
    View v;
    v.table = std::move(table);
    v.sourceName = std::move(sourceName);
    v.offerImport = offerImport;
    // Computed after the move, so the indices refer to v.table's fields.
    v.plotField = defaultPlotField(v.table);
    return v;
}

std::u16string statusText(const View& v)
{
    return u16(std::to_string(v.table.rowCount()) + " measurements" +
               (v.table.reconstructed ? " - header-derived times" : " - original row times"));
}

int columnWidth(std::string_view field)
{
    // A 5-unit label gives 7*5+16 = 51, raised to 95; 20 units give 156; 30 give 226, cut to 215.
    const int width = 7 * static_cast<int>(fieldLabel(field).size()) + 16;
    return std::clamp(width, 95, 215);
}

std::vector<int> plotChoices(const Data& table)
{
    std::vector<int> choices;
    for (std::size_t i = 0; i < table.fields.size(); ++i)
        if (plottable(table.fields[i]))
            choices.push_back(static_cast<int>(i));
    return choices;
}

int defaultPlotField(const Data& table)
{
    const std::vector<int> choices = plotChoices(table);
    // The preference order is the outer loop, so T wins over T_degF even when T_degF comes earlier
    // in the table; only plottable fields are candidates.
    for (const char* preferred : {"T", "T_degF", "Par"})
        for (int i : choices)
            if (table.fields[i] == preferred)
                return i;
    // With no plottable field the result is -1, and plot then returns an undrawn Plot.
    return choices.empty() ? -1 : choices.front();
}

std::string exportName(const View& v)
{
    std::string name = v.sourceName;
    // Only the text from the last dot on is removed: "run.01.txt" becomes "run.01", then
    // "run.01_VYT.txt".
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name + "_VYT.txt";
}

bool exportAllFields(const View& v)
{
    platform::FileChoice choice;
    choice.kind = platform::FileChoice::Kind::Save;
    choice.title = "Export all fields to a new file";
    choice.filter = "VYT text data (*.txt)|*.txt|All files|*.*";
    choice.defaultExt = "txt";
    const std::string proposed = exportName(v);
    // Splitting at the last slash or backslash lets the dialog open in the source's directory with
    // only the bare name filled in.
    const std::size_t slash = proposed.find_last_of("/\\");
    if (slash != std::string::npos) {
        choice.initialDir = proposed.substr(0, slash);
        choice.fileName = proposed.substr(slash + 1);
    } else {
        choice.fileName = proposed;
    }
    const std::optional<std::string> chosen = platform::prompt().chooseFile(choice);
    // A cancelled dialog and an empty name both count as cancelling: false, nothing written.
    if (!chosen || chosen->empty())
        return false;
    const auto exportText = [&](const newfile::PieceSink& sink) { return output(v.table, sink); };
    int error = 0;
    std::filesystem::path left;
    // The message depends on what newfile::write reported in `left` about partial output, so it is
    // built only after the write.
    const auto incomplete = [&] {
        return newfile::incompleteText("Export failed; incomplete output removed", "Export failed", left);
    };
    switch (newfile::write(*chosen, exportText, &error, &left)) {
    case newfile::Result::Written:
        break;
    case newfile::Result::CannotCreate: {
        const std::string text = newfile::cannotCreateText(
            *chosen, error, "Cannot create output. Choose a new filename; existing files are never overwritten.");
        throw std::runtime_error(newfile::incompleteText(text, text, left));
    }
    case newfile::Result::WriteFailed:
        throw std::runtime_error(newfile::writeFailedText(incomplete(), error));
    case newfile::Result::Stopped:
        throw std::runtime_error(incomplete());
    }
    // Reached only on Written; every other result has thrown above.
    platform::inform("All fields and metadata were exported.", "MEVO OV");
    return true;
}

Plot plot(const View& v)
{
    Plot p;
    const Data& t = v.table;
    const std::size_t rows = t.rowCount();
    // An empty table, no field (-1) or an index past the columns yields the default, undrawn Plot.
    if (rows == 0 || v.plotField < 0 || static_cast<std::size_t>(v.plotField) >= t.columns.size())
        return p;
    const Column& column = t.columns[static_cast<std::size_t>(v.plotField)];
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    p.times.reserve(rows);
    p.values.reserve(rows);
    // Starting at +inf and -inf lets the first finite value set both ends of each range.
    p.minTime = p.minValue = std::numeric_limits<double>::infinity();
    p.maxTime = p.maxValue = -std::numeric_limits<double>::infinity();
    bool any = false;
    for (std::size_t r = 0; r < rows; ++r) {
        const double time = vytnative::timestamp(t, r);
        // Empty cells still add a point, with a NaN value, so times and values stay aligned with
        // rows and the line breaks there.
        if (column.empty(r)) {
            p.times.push_back(time);
            p.values.push_back(kNaN);
            continue;
        }
        const double value = column.number(r);
        p.times.push_back(time);
        p.values.push_back(value);
        // Non-finite parsed values stay as points but never widen the ranges.
        if (!std::isfinite(value))
            continue;
        any = true;
        p.minTime = std::min(p.minTime, time);
        p.maxTime = std::max(p.maxTime, time);
        p.minValue = std::min(p.minValue, value);
        p.maxValue = std::max(p.maxValue, value);
    }
    // With no finite value at all the plot is reset to its defaults, so drawn is false and the
    // point lists are empty.
    if (!any) {
        p = Plot();
        return p;
    }
    p.drawn = true;
    p.header = fieldLabel(t.fields[static_cast<std::size_t>(v.plotField)]) + u"    " + u16(fmt(p.minValue)) + u" .. " +
               u16(fmt(p.maxValue));
    // The time texts need both DATE and TIME columns; they come from row 0 and the last row, not
    // from minTime and maxTime.
    const int date = index(t, "DATE"), time = index(t, "TIME");
    if (date >= 0 && time >= 0) {
        p.firstTime = u16(t.text(0, date) + " " + t.text(0, time));
        p.lastTime = u16(t.text(rows - 1, date) + " " + t.text(rows - 1, time));
    }
    return p;
}

} // namespace vyt
