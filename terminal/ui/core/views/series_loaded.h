#pragma once
// What the main window takes from a set that was just read, before its
// menus and header follow: the optional channels' names and units from the
// set's settings file, the oxygen flag of OS channels, and the sensor flags.
namespace kvui {

// Optional channel 1 starts as "Optional"/"Opt.", channel 2 as
// "Optional2"/"Opt.2"; sections "Optional" and "Optional2" of the set's
// ".INI" may name them ("Heading", "ShortHeading", "Unit", each cut to 20
// characters; an empty short name becomes "Opt" for "Optional", else the
// name) and, for OS channels, say whether they measure oxygen ("IsOx").
// The sensor flags and descriptors are then derived again.
void TakeSetSettings();

} // namespace kvui
