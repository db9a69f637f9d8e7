#pragma once
// SMS in PDU mode: the destination number, the GSM 7-bit default alphabet
// with its extension table, septet packing, and the SMS-SUBMIT PDUs of a text
// (one, or concatenated parts of 153 septets with a user-data header).
// Hexadecimal digits are upper case. Texts are UTF-8.
#include <cstdint>
#include <string>
#include <vector>

namespace kvcomm {

namespace remote {

// "+12345" -> "05912143F5": the digit count, "91" (international numbering),
// the digits in swapped pairs with an "F" filling an odd count.
std::string EncodePhoneNumber(const std::string& Number);

// Characters of the extension table become the escape character (27) followed
// by the default-alphabet character of their extension code ("{" -> ESC "(");
// "°" -> "deg", "²" -> "2", "‰" -> "pm", "µ" -> "u".
std::string ApplyGsmEscapes(const std::string& Text);

// The septets of a text: each character's index in the default alphabet (a
// middle dot counts as 0x10, a character outside the alphabet as a space).
std::vector<uint8_t> GsmSeptets(const std::string& Text);

// Septets packed least significant bit first (septet i at bit 7 * i), as hex.
std::string PackSeptets(const std::vector<uint8_t>& Septets);
std::string PackGsm7Bit(const std::string& Text);

// The PDUs (without the service-centre field) of Text to Number: one for up
// to 160 septets, else one per 153-septet part.
std::vector<std::string> BuildSmsPduList(const std::string& Number, const std::string& Text);
// The same joined with ",".
std::string BuildSmsPdus(const std::string& Number, const std::string& Text);

} // namespace remote

} // namespace kvcomm
