#pragma once
// The logic of a data window: one field table shown as a list with one column
// per field, a time plot of one chosen field, Export all fields and Import to
// KV5. The window (VYTImportData with its plot VYTImportPlot) asks this for
// every text, width and point it shows.
#include "extension/import/vyt_data.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vyt {

struct View {
    Data table;
    std::string sourceName;  // path the export names are proposed from
    int plotField = -1;      // field shown in the plot; -1 for none
    bool offerImport = false;  // the Import to KV5 button is shown
};

// The view of a table; the plot field is the default choice.
View makeView(Data table, std::string sourceName, bool offerImport);

// "12 measurements - original row times" (or " - header-derived times").
std::u16string statusText(const View& v);

// A list column's width for its field: 7 pixels a label character plus 16,
// between 95 and 215.
int columnWidth(std::string_view field);

// The fields the plot can show (not DATE, TIME or a date, time or separator
// field), in field order.
std::vector<int> plotChoices(const Data& table);
// The choice shown first: T, else T_degF, else Par, else the first choice;
// -1 when there is none.
int defaultPlotField(const Data& table);

// The name Export all fields proposes: the source without its last extension,
// then "_VYT.txt".
std::string exportName(const View& v);

// Export all fields: asks for a new file through the prompt and writes the
// field export text there, never replacing a file. False when the user
// cancelled; errors are std::runtime_error with the user's message.
bool exportAllFields(const View& v);

// What the plot draws in a client area of width × height pixels.
struct Plot {
    bool drawn = false;  // false: a plain white area
    std::u16string header;
    std::u16string firstTime, lastTime;  // "DATE TIME" of the first and last row
    double minTime = 0, maxTime = 0;     // seconds since 1900 of the points
    double minValue = 0, maxValue = 0;
    // The points in row order; a NaN value breaks the line there.
    std::vector<double> times, values;
};
Plot plot(const View& v);

} // namespace vyt
