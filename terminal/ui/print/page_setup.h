#pragma once
// The printer of the printouts, its page metrics and margins, and the page
// set-up for the main window's current page. The metrics are measured from
// the printer; the margins are kept on the sheet.
#include "terminal/ui/core/print/print_layout.h"

class QPrinter;

namespace kvui {

class TForm1;

// The printer of the main window's and the multigraph's printouts.
QPrinter& MainPrinter();

// The printer's page metrics, measured in portrait (the orientation is
// restored).
TPageMetrics PageMetrics(QPrinter& Printer);
// PageMetrics, and the margins (millimetres) raised to the unprintable
// border and kept on the sheet.
TPageMetrics MeasurePage(QPrinter& Printer, TMargins& Margins);

// The orientation for the main window's current page (table and list in
// portrait, graphs in landscape unless printed in portrait), then the page
// metrics. Returns whether the print dialog offers the selection.
bool ApplyPageSetup(TForm1& Form, QPrinter& Printer);

} // namespace kvui
