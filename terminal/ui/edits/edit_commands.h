#pragma once
// The file-edit commands of the main menu: erasing values from a set on disk
// (File), splitting a set, the per-series values, the start times and the
// value offsets (Util). Each ends with the views refreshed.
namespace kvui {

class TForm1;

// Adds the items to the main window's menus and connects them.
void InstallEditCommands(TForm1& form);

// The erase command: choose a set, then the stretch and the values.
void EraseMeasurements(TForm1& form);

} // namespace kvui
