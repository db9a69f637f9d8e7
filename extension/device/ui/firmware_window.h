#pragma once
// The firmware window "VYTFirmwareUpdate", the only way into the logger
// firmware update: modal over the terminal program's main window, with
// "&Check firmware", "&Update device" (active only after a check found newer
// firmware) and "&Close". While a job runs it shows an activity bar and the
// elapsed time and refuses to close. Its logic is vytfirmware::FirmwareDialog.
class QWidget;

namespace vytfirmware {

// The open window, or null.
QWidget* firmwareWindow();

// Opens the window over `owner` and returns when it is closed; brings an open
// one forward. Shows nothing while a device operation runs, and only a
// message while the software update window is open.
void firmwareShow(QWidget* owner);

} // namespace vytfirmware
