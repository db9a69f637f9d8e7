#pragma once
// Printing what the main window shows and the multigraph: the page
// geometry of the printer, the series header block at the top of graph,
// table and multigraph pages, the list, the three tables and the graphs.
// Every command prints as one job on MainPrinter().
#include <functional>

#include "terminal/ui/core/print/print_layout.h"
#include "terminal/ui/print/page_setup.h"

class QPainter;
class QPrinter;

namespace kvui {

class TForm1;
class TdlgMchart;

// The print dialog. Selection: the range "selection" is offered (the list);
// on return *SelectionOnly tells whether it was chosen. Pages: a range of
// pages is offered (false for a printout of one sheet, or one that prints
// all its pages). False: cancelled. Tests replace it to print to a PDF file
// without a dialog.
using TPrintDialogFn = std::function<bool(QPrinter& Printer, bool Selection, bool* SelectionOnly, bool Pages)>;
extern TPrintDialogFn PrintDialogHook;

// Prints the main window's current page as one job: the table shown, the
// graphs or the list (SelectionOnly: the selected records only); with a
// page range set on the printer only those pages of it. A long printout
// shows the page it has reached on the progress form "Wait" with the busy
// cursor while the window paints; printed to a PDF file it can be cancelled
// there, and no file is left. False when the page has nothing to print, the
// printer could not start or the printout was cancelled.
bool PrintMainView(TForm1& Form, QPrinter& Printer, bool SelectionOnly);

// The pages PrintMainView prints on Printer when no range is chosen, laid
// out on a printer set up as it is and put on no paper: 0 when the page has
// nothing to print, -1 when it could not be laid out.
int MainViewPages(TForm1& Form, const QPrinter& Printer, bool SelectionOnly);

// The print command: refused while a job runs ("Printer busy."), without a
// selection and, except on the list page, with one record selected ("Print
// error."); else page setup, the print dialog (a printout of one sheet is
// offered no range of pages), then PrintMainView. A range that names none of
// the printout's pages is refused with a message and prints nothing.
void PrintCommand(TForm1& Form);

// Prints the multigraph (its header block and the chart) as one job on one
// sheet; a page range chosen that leaves that sheet out starts no job (its
// print command says so). The orientation is restored whatever happens.
bool PrintMultigraph(TdlgMchart& Window, QPrinter& Printer);

// Connects the print and page-setup buttons and menu items of the main
// window and the multigraph's print command.
void InstallPrinting(TForm1& Form);

} // namespace kvui
