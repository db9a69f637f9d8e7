#pragma once
// The values the exports derive from a record's measurements (sigma-t, oxygen
// concentration, depth): missing when a value they need is missing or when
// they cannot be computed, so that no file for another program gets a number
// made from a no-value marker, nor a NaN.
#include <cstdint>
#include <initializer_list>

// True when none of Values is missing (kvdata::IsMissing: below -900, NaN or
// infinite).
bool AllPresent(std::initializer_list<double> Values);

// SeriesSigma (p, T, S) (a missing salinity counts as 35, as in every density
// formula); MissingValue when T is missing, when the density mode works with
// the pressure and p is missing, or when there is no result (a negative
// salinity).
double ExportSigma(double p, double T, double S);

// SeriesOxygenSolubility (p, Pair, T, S) x Value / 100 (Value a saturation in
// percent); MissingValue when Value or T is missing, when the set has a
// salinity or conductivity sensor and S is missing, when the oxygen unit
// works with the pressure and p is missing, or when the result is not finite.
double ExportOxygenConcentration(double p, double Pair, double T, double S, double Value);

// Depth (p, T, S) of a record read from its file; MissingValue when p is
// missing or the depth is.
double ExportDepth(double p, double T, double S);

// RecordDepth (Index) of a record of the store; MissingValue when its
// pressure is missing or the depth is.
double ExportRecordDepth(int32_t Index);
