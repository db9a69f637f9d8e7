#pragma once
// The texts of the alert messages: titles, the value lines of the relative
// and absolute rules, and the summary line with the minutes a rule has been
// broken. Numbers are fixed-point with their descriptor's decimals and the
// locale's decimal sign. A value counts as present unless it is missing
// (kvdata::IsMissing) and, for the extremes of a read, when it was found at
// all.
#include <string>

#include "terminal/data/sensor_mask.h"

namespace kvcomm {

namespace remote {

inline constexpr const char* kTestAlertTitle = "Testmelding";
inline constexpr const char* kTestAlertText = "Fra KV500W alarmsender.";

std::string WarningTitle(const std::string& Station);  // Station + ": First warning."
std::string AlarmTitle(const std::string& Station);    // Station + ": Alarm!"

enum class TSummary {
    Exceeding,   // the warning, and the alarms of the relative rule
    Outside,     // the alarms of the absolute rule
    OutsideNow,  // the first alarm of a KTR9 station
};
// The summary line; `Lines` decides between the one-value and the
// several-values form (one when the word "Alarm" occurs at most once).
std::string SummaryLine(TSummary Kind, const std::string& Lines, int Minutes);

bool AlertValuePresent(double Value);

// One line of the relative rule: "Alarm: " when Value exceeds Ref by more
// than MaxDiff, else "Info: " (only with SendAll); empty otherwise.
std::string FormatRelativeLine(const kvdata::TParamDescriptor& D, double Value, double Ref, double MaxDiff, bool SendAll);

// The minimum and maximum lines of one quantity of the absolute rule.
std::string FormatAbsoluteLines(const kvdata::TParamDescriptor& D, bool CheckMin, bool CheckMax, double Hi, double Lo,
                                double MaxLimit, double MinLimit, bool SendAll);

// Fixed-point with the locale's decimal sign.
std::string AlertNumber(double Value, int Decimals);

} // namespace remote

} // namespace kvcomm
