#pragma once
// Settings access whose typed reads never fail: each falls back to its default
// when the value is missing or of another kind. A read that fails otherwise
// also gives the default, and is traced and told to the user once per value.
#include <cstdint>
#include <string>

#include "platform/settings.h"

namespace kvdata {

class TqrRegistry : public platform::Registry {
public:
    using platform::Registry::Registry;

    // The value when it exists as an integer, else Default.
    int32_t ReadIntegerDef(const std::string& Name, int32_t Default) const;
    // The value when it exists as a string, else Default.
    std::string ReadStringDef(const std::string& Name, const std::string& Default) const;
    // An integer value other than 0 is true; Default when missing or of another kind.
    bool ReadBoolDef(const std::string& Name, bool Default) const;
    // A binary value as an 8-byte double, or a string value read as a number
    // (its first "," taken as "."); Default otherwise.
    double ReadFloatDef(const std::string& Name, double Default) const;
    // Keeps the kind of an existing value: a string value gets the text form
    // of FloatAsFoundText (0 is written as "0", so it reads back as 0), any
    // other gets an 8-byte binary double.
    void WriteFloatAsFound(const std::string& Name, double Value);
};

// The text form of a number in a string setting: 15 decimals with the leading
// and trailing zeros stripped, so 12.5 gives "12.5", 0.5 ".5", 10 "10." and
// 0 an empty text.
std::string FloatAsFoundText(double Value);

// The N-th field (0-based) of Row split at Delimiter; a single blank when that
// field is empty or absent.
std::string GetColumnText(const std::string& Row, char Delimiter, int N);

} // namespace kvdata
