#pragma once
// The device-settings window "VYTDeviceSettings": a small modal window over
// the host main window for the Interval button (mode 1: the eleven intervals)
// or the TIME/DATE button (mode 2: LT or GMT). One at a time; it cannot be
// closed while its operation runs.
class QWidget;

namespace vytsettings {

// The open window, or null.
QWidget* settingsDialog();

// Makes the window for the identified device, owned by `mainWindow`, and
// runs it modally until it is closed.
void runSettingsDialog(QWidget* mainWindow, int mode);

} // namespace vytsettings
