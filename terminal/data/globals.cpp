// Program-wide state of the open measurement set and the selection.
#include "terminal/data/globals.h"

TOpenSetState OpenSet;
TSelectionState CurrentSelection;
