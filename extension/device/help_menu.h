#pragma once
// The library's items in the terminal program's Help menu: their command ids
// and how the Help menu is recognised among the menu bar's items.
#include <string_view>

namespace vytupdate {

inline constexpr int kQuickGuideCommand = 32324;  // "&Quick guide..."
inline constexpr int kFirmwareCommand = 32337;    // "&Firmware..."
inline constexpr int kUpdateCommand = 32321;      // "&Update software..."

// True for the Help menu's caption: with every "&" removed and the letters in
// lower case, exactly "help" (only the first 127 characters are read).
bool isHelpMenuCaption(std::u16string_view caption);

} // namespace vytupdate
