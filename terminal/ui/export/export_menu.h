#pragma once
// The export commands that open their own dialogs, connected to the main
// window's menus: the sonar file (sound velocity profile), the bathy file,
// the tide data, the bulk level export (hidden) and the iso-line data for
// the contouring program (Util menu). Items the menus already have are used
// as they are; missing ones are added.
namespace kvui {

class TForm1;

// Called once, after the start-up forms exist.
void InstallExportMenus(TForm1& form);

} // namespace kvui
