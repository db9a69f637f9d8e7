#pragma once
// Bringing the KV500 probe to its main menu. Before its clock or measuring
// interval is changed the probe must show its main menu, starting from
// whatever text was seen last: the detection banner, the answer of an earlier
// operation, or the status an RTA370 logger printed for the probe behind it.
// `normalize` gets there with a bounded run of single-key commands, each
// followed by a wait for a recognised answer. All recognisers ignore letter
// case.
#include <string>
#include <string_view>

#include "extension/device/settings_link.h"

namespace vytsettings {

// The probe's main menu: "start via key-board" and "exit (passive)".
bool mainMenu(std::string_view text);
// A yes/no question: "y/n".
bool yn(std::string_view text);

// Returns with the probe showing its main menu, or throws. `context` is the
// last text seen of the probe.
void normalize(Link& link, const std::string& context);

// The most normalisation steps, and the most wake attempts.
inline constexpr int kNormalizeSteps = 12;
inline constexpr int kWakeAttempts = 100;

} // namespace vytsettings
