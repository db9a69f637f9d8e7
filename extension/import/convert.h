#pragma once
// The conversion run: derived columns of an imported table by the chosen
// methods, with notes in the comments that say how every value was obtained.
#include "extension/import/choices.h"
#include "extension/import/progress.h"
#include "extension/import/vyt_data.h"

#include <functional>

namespace vyt {

// The terminal program's seawater routines by index (the host bridge's
// `formula`): 0 Salinity(p, C, T), 1 SoundVelocity(p, T, S), 2 Sigma80(p, T, S),
// 3 Gravity(latitude, p).
using Formula = std::function<double(int index, double a, double b, double c)>;

// Converts `table` by `choices`. On any error, and when cancelled, the table
// is unchanged: everything that can fail is done before the table changes, so
// no copy of it is needed. Choices that need nothing newer than the terminal
// program's own equations run calculateLegacy.
void calculate(Data& table, const Choices& choices, const Formula& formula, Progress* progress = nullptr);

// The conversion with the terminal program's own equations only; as
// calculate, the table is unchanged after a failure.
void calculateLegacy(Data& table, const Choices& choices, const Formula& formula, Progress* progress = nullptr);

} // namespace vyt
