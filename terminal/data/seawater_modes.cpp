// The computation modes of the seawater routines.
#include "terminal/data/seawater_modes.h"

TSeawaterModes SeawaterModes;
