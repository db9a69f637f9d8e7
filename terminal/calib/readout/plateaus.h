#pragma once
// The stable stretches of a bath calibration read-out. The instrument under
// calibration and the reference log side by side while they are moved
// through a series of baths; each bath is a run of readings that change by at
// most a tenth of the previous one. A run of 30 or more readings becomes one
// value: the median of its middle 30 (their 15th smallest). A run still open
// when the readings end is dropped, and readings below the threshold (in air)
// never start one.
#include <vector>

// Ascending, in place, by exchanging neighbours until a pass exchanges none.
void SortAscending(std::vector<double>& values);

// One value per stable stretch of `values`, in order.
std::vector<double> FindPlateaus(const std::vector<double>& values, double threshold);

// The same over the conductivity of the selected records of the store; none
// when 30 or fewer records are selected.
std::vector<double> FindPlateaus(double threshold);
