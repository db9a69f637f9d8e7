#pragma once
// Program-wide state of the open measurement set and the selection that every
// list, table, graph, print and export works on, and the folder the main
// window's save dialog opens in. Each concern is one record; the names below
// are its fields under the names the rest of the program uses.
#include <cstdint>
#include <string>

namespace kvdata {

// The open set.
struct TOpenSetState {
    // The records of the open set are in the store (false while only the
    // header has been read).
    bool RecordsLoaded = false;
    // A series table belongs to the open set.
    bool RefTableLoaded = false;
    // A set is open and shown.
    bool SetShown = false;
    // A selection has been made: lists, averages and graphs may be drawn.
    bool SelectionValid = false;
    // File reading and writing show no dialogs.
    bool BatchMode = false;
    // Air pressures are shown and typed in mbar (the series table and the
    // settings keep mmHg; mbar = mmHg / 0.7500616).
    bool BarPressInMbar = true;
};
extern TOpenSetState OpenSet;

// The selection.
struct TSelectionState {
    int32_t SelSeries = 0;        // selected series, 1-based index into the series table
    int32_t CurSeries = 0;        // series whose salinity, latitude and chart datum the
                                  // seawater routines use
    int32_t SelFirst = 0;         // store index of the first selected record
    int32_t SelLast = 0;          // store index of the last selected record
    int32_t SelFirstNumber = 0;   // MeasNo of the first selected record
    int32_t SelCount = 0;         // records selected as the user set it; 0 = nothing yet
    int32_t SelRecordCount = 0;   // records selected as last computed
    int32_t SelInterval = 0;      // the selected series' Interval in seconds
    bool SelUpCast = false;       // the up-cast is selected
    int32_t SelDeepestIndex = 0;  // index of the selected record with the greatest depth
};
extern TSelectionState CurrentSelection;

// The main window's save dialog, which the read-out, the burst capture, the
// conversions and the file edits all use: the folder it opens in. The window
// starts it at the data folder; each of them moves it to the folder of the
// file chosen, so the next one opens where the last one saved.
struct TSaveDialogState {
    std::string InitialDir;
};
extern TSaveDialogState SaveDialog;

inline bool& RecordsLoaded = OpenSet.RecordsLoaded;
inline bool& RefTableLoaded = OpenSet.RefTableLoaded;
inline bool& SetShown = OpenSet.SetShown;
inline bool& SelectionValid = OpenSet.SelectionValid;
inline bool& BatchMode = OpenSet.BatchMode;
inline bool& BarPressInMbar = OpenSet.BarPressInMbar;

inline int32_t& SelSeries = CurrentSelection.SelSeries;
inline int32_t& CurSeries = CurrentSelection.CurSeries;
inline int32_t& SelFirst = CurrentSelection.SelFirst;
inline int32_t& SelLast = CurrentSelection.SelLast;
inline int32_t& SelFirstNumber = CurrentSelection.SelFirstNumber;
inline int32_t& SelCount = CurrentSelection.SelCount;
inline int32_t& SelRecordCount = CurrentSelection.SelRecordCount;
inline int32_t& SelInterval = CurrentSelection.SelInterval;
inline bool& SelUpCast = CurrentSelection.SelUpCast;
inline int32_t& SelDeepestIndex = CurrentSelection.SelDeepestIndex;

} // namespace kvdata
