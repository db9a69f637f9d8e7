#pragma once
// Rows of the remote read-out station list: columns separated by the list's
// delimiter, the first column the station number, optionally marked with a
// leading "-".
#include <string>
#include <vector>

namespace kvui {

// The number before the first delimiter; -1 when there is no delimiter or the
// text before it is not a number.
int ParseLeadingNumber(const std::string& text, char delimiter);

// Index of the last row (rows marked "-" skipped) whose number is not greater
// than `number`, walking from the first row and stopping at the first greater
// one; -1 when no row qualifies. New stations go after it.
int FindStationInsertIndex(const std::vector<std::string>& rows, char delimiter, int number);

// The station number of row `index`, one leading "-" removed; -1 outside the list.
int StationNumberAt(const std::vector<std::string>& rows, char delimiter, int index);

} // namespace kvui
