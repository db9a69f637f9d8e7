// Program-wide state of the open measurement set and the selection.
#include "terminal/data/globals.h"

namespace kvdata {

TOpenSetState OpenSet;
TSelectionState CurrentSelection;

} // namespace kvdata
