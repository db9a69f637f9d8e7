#pragma once
// The extension library's settings, each value defined once: the key below the
// current user's hive it lives in, its name, its kind and its default, listed
// by kTable in the order of the library's settings lists (saved conversion
// choices, then the software update's).
//
// The library keeps its values in subkeys of its own (ConvertPresetsV1,
// SoftwareUpdate) below the terminal program's settings key and reads and
// writes no other; every read and write names an entry here.
#include <cstdint>

namespace vytkeys {

enum class Kind { integer, string, binary };

struct Key {
    const char* path;                   // absolute, below the current user's hive
    const char* name;                   // nullptr: one value per item, named by `namedBy`
    Kind kind;
    bool written = false;               // the library writes it (else it only reads it)
    std::int32_t integer = 0;           // the default of an integer
    const char* text = "";              // the default of a string
    const char* defaultFrom = nullptr;  // set: the caller supplies the default; says which
    const char* namedBy = nullptr;      // what names each value of a family
};

inline constexpr const char* kConvertPresetsKey = "\\Software\\QRX\\RaVezed\\ConvertPresetsV1";
inline constexpr const char* kSoftwareUpdateKey = "\\Software\\QRX\\RaVezed\\SoftwareUpdate";

// Saved conversion choices: one binary record per field layout.
inline constexpr Key kConvertPresets{.path = kConvertPresetsKey,
                                     .name = nullptr,
                                     .kind = Kind::binary,
                                     .written = true,
                                     .namedBy = "vytpreset::key of the layout's signature"};
// The update server's host name; empty or missing: the build's own.
inline constexpr Key kUpdateServer{.path = kSoftwareUpdateKey,
                                   .name = "UpdateServer",
                                   .kind = Kind::string,
                                   .defaultFrom = "vytupdate::kDefaultUpdateHost"};
// A file of further trusted certificate authorities for the update server.
inline constexpr Key kCaBundle{.path = kSoftwareUpdateKey, .name = "CaBundle", .kind = Kind::string};
// Nonzero switches the start-up offer of the update window off; written by the
// window's check box.
inline constexpr Key kDisableStartupCheck{
    .path = kSoftwareUpdateKey, .name = "DisableStartupCheck", .kind = Kind::integer, .written = true};

inline constexpr const Key* kTable[] = {&kConvertPresets, &kUpdateServer, &kCaBundle, &kDisableStartupCheck};

} // namespace vytkeys
