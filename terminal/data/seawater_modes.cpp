// The computation modes of the seawater routines.
#include "terminal/data/seawater_modes.h"

namespace kvdata {

TSeawaterModes SeawaterModes;

} // namespace kvdata
