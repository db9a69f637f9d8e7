#pragma once
// The export commands' connection to the main window: the batch export of
// the command line at the window's first activation, the views the exports
// refresh, closing the open set, and the export date and time format taken
// from the window's settings.
namespace kvui {

class TForm1;

// Called once, after the window's creation and before it is first shown.
void InstallExportCommands(TForm1& form);

// Forgets the open measurement set: flags, counts and names; shows the list
// page, updates the menus, hides the series panel and refreshes the views.
void CloseSeriesFile(TForm1& form);

} // namespace kvui
