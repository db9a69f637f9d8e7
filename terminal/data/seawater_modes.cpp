// The computation modes of the seawater routines.
#include "terminal/data/seawater_modes.h"

TDepthMode DepthMode = 0;
TDensityMode DensityMode = 0;
TOxygenUnit OxygenUnit = 0;
