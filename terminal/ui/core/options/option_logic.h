#pragma once
// What the small option dialogs of the main window do with the settings,
// free of widgets: the oxygen-unit list order, the minimum depth of the
// selection mask, and the rows, default scale and check of the axis-scaling
// dialog.
#include <array>
#include <cstdint>
#include <string>

#include "terminal/data/sel_stats.h"

namespace kvui {

// The oxygen-unit dialog lists "mg/l", "ml/l", "µmol/l", "µmol/kg"; the
// program's units are 0 mg/l, 1 ml/l, 2 µmol/kg, 3 µmol/l.
int OxygenUnitItem(int Unit);       // 0 for a unit out of range
uint8_t OxygenUnitOfItem(int Item); // 0 for an item outside 1..3

// The minimum depth field: "." or "," as decimal sign; false (Value
// untouched) when the text is not a number.
bool ParseMinDepth(const std::string& Text, double& Value);
// The shown and stored form: fixed point with one decimal and ".".
std::string MinDepthText(double Value);

// The rows of the axis-scaling dialog, in its order.
enum TScaleRow {
    srDepth, srSal, srCond, srTemp, srOxSat, srOxConc, srOpt1, srOpt1Ox, srOpt2, srOpt2Ox, srSigma, srSoundVel,
    ScaleRowCount
};
// Whether the open set has the row's quantity.
bool ScaleRowPresent(int Row);
// The row's range in the axis ranges, both ways.
void ScaleRange(const kvdata::TAxisRanges& R, int Row, double& Min, double& Max);
void SetScaleRange(kvdata::TAxisRanges& R, int Row, double Min, double Max);
// The shown texts: depth and sound velocity with no decimals, the others
// with one, widened so that the shown range never lies inside the true one.
std::string ScaleMinText(int Row, double Min);
std::string ScaleMaxText(int Row, double Max);

// The scale without an open set (SelDeepestIndex := 0).
kvdata::TAxisRanges DefaultScale();

// OK of the dialog in manual mode: the data ranges of the selection are
// computed (when a selection exists), each row's texts replace them where
// they are numbers, and the result becomes AxisRanges. True when an entered
// range cuts into its data range (the warning is due unless the defaults
// are shown).
using TScaleTexts = std::array<std::array<std::string, 2>, ScaleRowCount>;
bool ApplyManualScale(const TScaleTexts& Texts);

// The warning of a scale that cuts into the data.
inline constexpr const char* kScaleWarning = "Lines might be drawn\r\noutside graph area.";

} // namespace kvui
