#pragma once
// The main window's option commands: depth calculation, oxygen and turbidity
// unit, graph colours, minimum depth mask, axis scaling, the debug window and
// the about box.
namespace kvui {

class TForm1;

// Adds the items to the Display, Util and Help menus and connects them, the
// scaling item, the debug tool button and the multigraph's colour command.
void InstallOptionCommands(TForm1& Form);

} // namespace kvui
