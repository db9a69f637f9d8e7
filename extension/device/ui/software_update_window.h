#pragma once
// The software update window "VYTSoftwareUpdate": a resizable window owned by
// the terminal program's main window, not modal, where the user checks for a
// newer version, reads its release notes and starts its installation. At
// most one exists; its logic is vytupdate::UpdateDialog.
class QWidget;

namespace vytupdate {

// The open window, or null.
QWidget* updateWindow();

// Brings the open window forward, or opens a new one over `owner` with a
// fresh state (nothing looked up yet) and the keyboard focus on Check now.
void updateShow(QWidget* owner);

} // namespace vytupdate
