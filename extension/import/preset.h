#pragma once
// Saved conversion choices: a table's column layout reduced to a signature,
// the settings value it names, and the binary record that keeps the choices
// made for that layout (written in version 3; versions 1 and 2 still read).
#include "extension/import/choices.h"
#include "extension/import/vyt_data.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vytpreset {

inline constexpr std::size_t kMaxRecordBytes = 65536;

struct Record {
    std::string signature;
    std::string lastUsed;      // local time "YYYY-MM-DD hh:mm:ss"
    std::string previousFile;  // source path of the table converted last (UTF-8)
    vyt::Choices choices;
};

// "VYT-CONVERT-1|" + family + "|" + length + ":" + name per field, + PAR unit marks.
std::string signature(const vyt::Data& table);
// FNV-1a 64 (vytnative::fnv1a) of the signature as 16 lower-case hexadecimal
// digits.
std::string key(std::string_view signature);

std::string encode(const Record& record);
// True and `record` filled when the bytes are a valid record for `signature`;
// false with `record` untouched otherwise.
bool decode(std::string_view bytes, const std::string& signature, Record& record);

// The current local time in the record's last-used form.
std::string nowText();

// The settings value of a layout: load answers false when there is none or it
// does not decode; save answers false when the record is too large to keep.
bool load(const std::string& signature, Record& record);
bool save(const Record& record);

} // namespace vytpreset
