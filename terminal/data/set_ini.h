#pragma once
// The sections and keys of a measurement file set's .INI file: one section per
// optional channel, with the channel's heading, short heading and unit as
// shown, and whether an OS channel measures oxygen ("IsOx", 0 or 1).
namespace kvdata {

inline constexpr const char* IniChannel1 = "Optional";
inline constexpr const char* IniChannel2 = "Optional2";

inline constexpr const char* IniHeading = "Heading";
inline constexpr const char* IniShortHeading = "ShortHeading";
inline constexpr const char* IniUnit = "Unit";
inline constexpr const char* IniIsOx = "IsOx";

} // namespace kvdata
