#pragma once
// The measurement file set and its reading (OpenMeasFile). A set is one base
// name (folder and file name without extension) with up to six files, all
// little-endian fixed-size records:
//   .KV5  record 0 the 52-byte header, then one 52-byte record per measurement
//   .OX2  4 bytes per measurement (oxygen saturation), with an oxygen sensor
//   .OP2  8 bytes per measurement (the two optional channels, see meas_obj.h)
//   .GP2  16 bytes per measurement (latitude, longitude), when positions were logged
//   .RF2  72 bytes per series (see series_table.h)
//   .INI  text settings of the optional channels (set_ini.h)
// Existing files are found whatever the letter case of their extension; new
// files get the extensions above.
//
// Every write goes through a temporary file in the set's folder; only when all
// new files are complete do the old ones move to their backup names
// (CAST1.~KV5, then CAST1.~KV5~1 .. ~99) and the new ones take their places,
// as one commit (set_commit.h).
#include <cstdint>
#include <functional>
#include <string>

#include "terminal/data/meas_record.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/meas_write.h"

namespace kvdata {

// Reads the set MeasFileBase into the store, upgrading an older layout first.
// A save of the set that was cut short is finished before (FinishSetCommit,
// told in the status line and a message), and the files read are noted for
// the writes from memory (TakeOpenSetPrint); while a save of the set may be
// under way elsewhere (in another program that holds the folder's lock, on
// another computer of a share) nothing is read (SaveUnderWayText). Messages
// go through the prompt (none in BatchMode). True when records were read
// (RecordsLoaded).
bool OpenMeasFile();

// Ends the open set without reading another from its files: the extension
// library is told first (so that nothing it showed of the set outlives it),
// then the store is emptied and holds no records and no series table. Every
// load that does not read a file set (a download, an import) starts here, as
// does closing the set. MeasFileBase stays: the caller names the next set.
void CloseMeasFile();

// Shown after an upgrade that left the records of the converted set in memory
// (not in BatchMode): the program repaints its list and lets the user pick a
// series. Empty until the main window connects it.
extern std::function<void()> OnUpgradedSetLoaded;

} // namespace kvdata
