#pragma once
// The library's items in the terminal program's Help menu.
class QWidget;

namespace vytupdate {

// Adds the items that the Help menu of the main window `mainWindow` lacks
// ("&Quick guide..." at the top) and keeps the menu in the menu bar. A window
// without a Help menu is left alone.
void updateMenu(QWidget* mainWindow);

} // namespace vytupdate
