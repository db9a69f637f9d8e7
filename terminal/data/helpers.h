#pragma once
// Small text, number, time and position routines shared by every subsystem.
// They hold no state. Strings are UTF-8; numbers for files and instruments use
// ".", numbers shown to or typed by the user use the locale's separators (the
// process's LC_NUMERIC, which the program takes from the user's environment).
#include <cstdint>
#include <string>

#include "terminal/data/date_time.h"

namespace kvdata {

// ---- Text ----

// "+" + S when S begins with a digit, else S.
std::string AddPlusSign(const std::string& S);
// S begins with Prefix (case-sensitive).
bool StartsWithText(const std::string& Prefix, const std::string& S);
// Non-overlapping occurrences of SubStr in S, left to right; letter case
// ignored unless CaseSensitive. An empty SubStr occurs 0 times.
int32_t CountSubStr(const std::string& SubStr, const std::string& S, bool CaseSensitive);
// 1-based position just after the first case-insensitive occurrence of SubStr
// in S; 0 when absent.
int32_t PosAfterText(const std::string& SubStr, const std::string& S);
// Token := the text before the first Sep, S := the text after it (not
// trimmed); without Sep, Token := S and S := "".
void NextToken(std::string& S, char Sep, std::string& Token);
// As NextToken, with the rest trimmed of blanks at both ends.
void NextTokenTrim(std::string& S, char Sep, std::string& Token);
// Left-pads with "0" to Width; blanks and "-" become "0", and a "-" that was
// there comes back as the first character: ZeroPad("-5", 4) = "-005".
std::string ZeroPad(const std::string& S, int Width);
// Blanks in front of S up to Width characters.
std::string PadLeft(const std::string& S, int Width);
// The name without its extension when the extension (dot included) has at
// most 4 characters, else the name unchanged.
std::string StripFileExt(const std::string& FileName);
// "_Ser" + the number padded to 2 digits (names of split parts and per-series
// exports).
std::string SeriesSuffix(int32_t Number);

// ---- Numbers and locale ----

// The locale's decimal and thousands separators ("." and "" in the C locale).
std::string LocaleDecimalSeparator();
std::string LocaleThousandSeparator();
// Under a "," locale the first "." becomes ","; otherwise the first "," becomes ".".
std::string LocalizeDecimalSeparator(const std::string& S);
// Removes every thousands separator, then makes every decimal separator ".".
std::string FloatTextToDot(const std::string& S);
// Takes "," and "." alike as the decimal separator; Default when S is not a number.
double StrToFloatAny(const std::string& S, double Default);
// The locale's own number reading: only its decimal separator is accepted
// (blanks around, sign and exponent allowed; no infinity or NaN).
bool TryStrToFloat(const std::string& S, double& Value);
double StrToFloatDef(const std::string& S, double Default);
// Fixed-point text with the given decimals and "." (files and instruments),
// whatever the locale; the decimals are taken between 0 and 18.
std::string FormatFixed(double Value, int Decimals);
// Integer reading as the instruments' texts need it: optional blanks in
// front, an optional sign, digits and nothing else.
bool ReadInteger(const std::string& Text, int32_t& Value);
int32_t StrToIntDefault(const std::string& Text, int32_t Default);

// ---- Time, coordinates and system ----

// The current UTC date and time with milliseconds.
TDateTime NowUTC();

// |Value| as whole degrees and the rest in units of 1/UnitsPerDegree degree
// (36000: tenths of seconds; 600000: ten-thousandths of minutes), both from one
// rounded count of those units: the rest never rounds up to a whole 60.
struct TDegreeSplit {
    int64_t Deg;
    int64_t Units;
};
TDegreeSplit SplitDegrees(double Value, int64_t UnitsPerDegree);

// Degrees and decimal minutes: "60° 30.0000' N". Letters holds the hemisphere
// letters for positive and negative values ("NS", "EW"); with PadMinutes the
// minutes get a leading zero to 7 characters. A value outside -180..180
// gives "     -           ".
void FormatDegMin(const std::string& Letters, bool PadMinutes, std::string& Result, double Value);
void DegMinText(const std::string& Letters, std::string& Result, double Value);
// Separate texts of degrees, whole minutes, hemisphere letter and seconds with
// one decimal. Without letters a negative value gets "-" on the degrees. All
// empty for a value outside -180..180.
void SplitDegMinSec(const std::string& Letters, std::string& Deg, std::string& Min,
                    std::string& Hemi, std::string& Sec, double Value);

// Standard base64; characters outside the alphabet ("=" included) are skipped.
std::string Base64Decode(const std::string& S);

// 1 default, 2 full (running as the administrator, root here), 3 limited;
// 0 when unknown.
uint8_t GetElevationType();
// The environment variable's value, "" when it is not set.
std::string GetEnvVar(const std::string& Name);
// Changes the current folder; a failure is ignored.
void ChDirQuiet(const std::string& Dir);

} // namespace kvdata
