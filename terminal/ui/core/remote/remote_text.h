#pragma once
// Small text readers of the remote read-out's page and dialogs.
#include <cstdint>
#include <string>
#include <vector>

namespace kvui {

// The whole number in Text (blanks around it allowed, a sign in front);
// Default when it is none or out of range.
int32_t WholeNumber(const std::string& Text, int32_t Default);
// The same for 64-bit numbers; false when Text is none.
bool WholeNumber64(const std::string& Text, int64_t& Value);
// Equal without regard to letter case (UTF-8).
bool SameTextUtf8(const std::string& A, const std::string& B);
// Entries of a comma text: separated by commas or blanks, double quotes
// group (a doubled quote inside stands for one).
std::vector<std::string> SplitCommaText(const std::string& Text);
// Text with every `from` replaced by `to`.
std::string ReplaceAll(std::string Text, const std::string& from, const std::string& to);

} // namespace kvui
