#pragma once
// The library's items in the terminal program's Help menu.
class QWidget;

namespace vytupdate {

// Adds the items that the Help menu of the main window `mainWindow` lacks
// ("&Quick guide..." at the top) and keeps the menu in the menu bar. A window
// without a Help menu is left alone.
void updateMenu(QWidget* mainWindow);

// The main window's first view refresh: unless switched off, the software
// update window is offered 1.5 s later, and again every 1.5 s while a modal
// dialog is in front or the command-line folder export runs, until it has
// opened once (or the user opened it from the Help menu). Later calls do
// nothing.
void installStartupOffer(QWidget* mainWindow);

} // namespace vytupdate
