#pragma once
// Printing the calibration printouts: plain text lines in a fixed font, as
// many pages as they need.
#include <string>
#include <vector>

class QFont;
class QPrinter;

namespace kvui {

// Prints the lines (UTF-8) with `font`; false with the reason when the
// printer cannot take the job.
bool PrintTextLines(QPrinter& printer, const QFont& font, const std::vector<std::string>& lines,
                    std::string* why = nullptr);

} // namespace kvui
