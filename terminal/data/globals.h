#pragma once
// Program-wide state of the open measurement set and the selection that every
// list, table, graph, print and export works on.
#include <cstdint>

// The records of the open set are in the store (false while only the header
// has been read).
extern bool RecordsLoaded;
// A series table belongs to the open set.
extern bool RefTableLoaded;
// A set is open and shown.
extern bool SetShown;
// A selection has been made: lists, averages and graphs may be drawn.
extern bool SelectionValid;
// File reading and writing show no dialogs.
extern bool BatchMode;

// The selection.
extern int32_t SelSeries;        // selected series, 1-based index into the series table
extern int32_t CurSeries;        // series whose salinity, latitude and chart datum the
                                 // seawater routines use
extern int32_t SelFirst;         // store index of the first selected record
extern int32_t SelLast;          // store index of the last selected record
extern int32_t SelFirstNumber;   // MeasNo of the first selected record
extern int32_t SelCount;         // records selected as the user set it; 0 = nothing yet
extern int32_t SelRecordCount;   // records selected as last computed
extern int32_t SelInterval;      // the selected series' Interval in seconds
extern bool SelUpCast;           // the up-cast is selected
extern int32_t SelDeepestIndex;  // index of the selected record with the greatest depth

// Air pressures are shown and typed in mbar (the series table and the
// settings keep mmHg; mbar = mmHg / 0.7500616).
extern bool BarPressInMbar;
