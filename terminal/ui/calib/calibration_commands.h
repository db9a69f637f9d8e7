#pragma once
// The calibration commands of the main window's Util menu.
namespace kvui {

class TForm1;

// Adds "&Calibration from RAW data..." (the calibration dialog, modal) to the
// Util menu. Called once, after the start-up forms exist.
void InstallCalibrationCommands(TForm1& form);

} // namespace kvui
