#pragma once
// The main window's own commands connected to its controls: echo to
// printer, the sonar output toggle, copy to clipboard, the repair command of
// special builds and the build kind shown at the first activation.
#include <QImage>
#include <QString>

#include "terminal/ui/core/commands/main_commands.h"

class QPrinter;

namespace kvui {

class TForm1;

// Called once, after the start-up forms exist. `kind` is the build kind of
// the program's version information.
void InstallMainCommands(TForm1& form, const TBuildKind& kind);

// The build kind of this program's version information.
TBuildKind ProgramBuildKind();

// The printer that the echo prints to (tests point it at a PDF file).
QPrinter& EchoPrinter();

// "Copy to Clipboard" of the pop-up menu: the graph page as a picture of
// the legend and the charts, the list and table pages as a picture of the
// page, the terminal as text (the memo's selection, or everything).
void CopyToClipboard(TForm1& form);

// The picture of the graph page that the clipboard receives.
QImage GraphPagePicture(TForm1& form);

} // namespace kvui
