#pragma once
// Native datasets: logger data written as one of the terminal program's own
// measurement file sets (.KV5 with .RF2, and .OX2/.OP2 where the data has
// those channels) plus the side file .KF5, which keeps the complete field
// table as text, tied to the .KV5 by its 64-bit FNV-1a value. When the
// terminal program reads a set, the side file is loaded if it matches, and the
// library serves the extra fields while the program shows its usual views.
//
// The library shell answers the extension events with the functions at the
// end; every failure is a std::runtime_error carrying the user's message,
// which the dispatcher shows.
#include "extension/import/convert.h"
#include "extension/import/vyt_data.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vytnative {

// The five contents of one dataset, in writing order.
struct Files {
    std::string kv5;
    std::string rf2;
    std::string ox2;  // empty when the data has no oxygen
    std::string op2;  // empty when the data has neither optional channel
    std::string kf5;
};

// 64-bit FNV-1a (offset basis 0xcbf29ce484222325, prime 0x100000001b3).
std::uint64_t fnv1a(std::string_view bytes);

// "# VYT native fields 1 " and the FNV-1a of the .KV5 bytes in lower-case hex.
std::string sideFileHeader(std::string_view kv5);

// Reads the library's field format, or logger text when the text has no
// FIELDS line. False when neither is recognised; the table is then untouched.
bool parse(std::string_view text, vyt::Data& table);

// Seconds since 1900-01-01 00:00:00 of a row's DATE and TIME, with the time's
// fraction.
double timestamp(const vyt::Data& data, std::size_t row);

// The number of the first of `names` that exists and has a value in the row;
// -999 when none has.
double value(const vyt::Data& data, std::size_t row, std::initializer_list<std::string_view> names);

// Every byte of a dataset of `table`; `payload` follows the side file's
// header line. `formula` is the terminal program's seawater routines
// (salinity and sound velocity are derived with them where missing).
Files project(const vyt::Data& table, std::string_view payload, const vyt::Formula& formula);

// The main file of a chosen name: a name not ending in ".KV5" (any case) gets
// ".KV5". The companions replace exactly that extension.
std::filesystem::path mainFileName(const std::filesystem::path& chosen);
std::filesystem::path companion(const std::filesystem::path& main, const char* extension);

// Writes a projected dataset under `main` (from mainFileName): refuses a name
// whose .KV5, .RF2, .KF5, .OX2 or .OP2 exists in any letter case, creates
// every file new, and removes every file it created when one fails (the
// failure names any it could not remove).
void writeDataset(const std::filesystem::path& main, const Files& files);

// The native state of the process (user-interface thread only). It lasts as
// long as the set it was loaded for: the next set read (event 2) and the end of
// the set without another being read (event 11) clear it, close the library's
// graph and every imported-fields window.
struct State {
    bool active = false;           // the open set was loaded with a valid side file
    std::string path;              // the open set's .KV5
    vyt::Data data;                // the side file's table with the fields computed on load
    std::vector<double> times;     // timestamp() of every row
    std::string pendingOpen;       // the path event 9 hands over; empty between imports
};
State& state();

// What the windows of the library add to the dataset's life; each may be empty.
struct Hooks {
    std::function<void()> closeGraph;                 // close the native graph and forget its references
    std::function<void()> loaded;                     // a dataset became active: native caption
    std::function<void(intptr_t owner)> openDataWindow; // the imported-fields window
    std::function<void()> closeDataWindows;           // close every imported-fields window
};
Hooks& hooks();

// Projects `table`, asks for the dataset's name, writes it and opens it in the
// terminal program. 1 when written and opened, 0 when the user cancelled.
int importNativeData(intptr_t owner, intptr_t mainWindow, const vyt::Data& table, std::string_view payload,
                     const std::string& sourcePath);

// Loads the side file of the set `base` (folder and name, no extension) into
// the state. Always 0: the terminal program reads the .KV5 itself.
int loadNativeSet(const std::string& base, const vyt::Formula& formula);

// Answers to the extension events. The shell calls them with the event's
// arguments as they come (path: the chosen file's path bytes; dialog: the
// open dialog; row: the row index; out: the address of a double).
int32_t nativeEvent1(intptr_t mainWindow, const char* path);  // import file: 1 when recognised
int32_t loadNative();                                         // event 2: the set being read (always 0)
int32_t nativeEvent9(intptr_t openDialog);                    // 1 when a waiting path was handed over
int32_t nativeEvent11();                                      // the set ended (always 0)
int32_t nativeEvent12(intptr_t row, double* out);             // seconds from the first row
int32_t nativeEvent13(intptr_t row, double* out);             // the terminal program's day number

} // namespace vytnative
