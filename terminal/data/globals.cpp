// Program-wide state of the open measurement set and the selection, and the
// main window's save-dialog folder.
#include "terminal/data/globals.h"

namespace kvdata {

TOpenSetState OpenSet;
TSelectionState CurrentSelection;
TSaveDialogState SaveDialog;

} // namespace kvdata
