/*
 * Turns UTF-8 text and a phone number into hex SMS-SUBMIT PDUs. BuildSmsPduList passes the text
 * through ApplyGsmEscapes, which rewrites extension-table characters as ESC plus the
 * default-alphabet character at their code and spells out a few symbols. It then maps the result
 * to septets with GsmSeptets and packs them with PackSeptets. Both text steps read their input
 * through decode, so the escaped text has to stay UTF-8 between them.
 */
#include "terminal/comm/remote/alerts/sms_pdu.h"

#include <algorithm>
#include <array>

#include "platform/codepage.h"

namespace kvcomm {

namespace remote {

namespace {

// ESC sits in kAlphabet at index 27 (0x1B), so an ESC written by ApplyGsmEscapes comes back out of
// GsmSeptets as septet 0x1B.
constexpr char32_t kEsc = 0x1B;

// The GSM default alphabet by index.
constexpr std::array<char32_t, 128> kAlphabet = {
    U'@', U'£', U'$', U'¥', U'è', U'é', U'ù', U'ì', U'ò', U'Ç', U'\n', U'Ø', U'ø', U'\r', U'Å', U'å',
    U'Δ', U'_', U'Φ', U'Γ', U'Λ', U'Ω', U'Π', U'Ψ', U'Σ', U'Θ', U'Ξ', kEsc, U'Æ', U'æ', U'ß', U'É',
    U' ', U'!', U'"', U'#', U'¤', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'¡', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'Ä', U'Ö', U'Ñ', U'Ü', U'§',
    U'¿', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'ä', U'ö', U'ñ', U'ü', U'à',
};

// The extension table: character and its code after the escape.
struct Extension {
    char32_t c;
    uint8_t code;
};
// ApplyGsmEscapes uses each code as an index into kAlphabet, and GsmSeptets maps the character
// found there back to that same code. For example, "{" has code 0x28, kAlphabet[0x28] is "(", and
// "(" is found again at index 0x28.
constexpr std::array<Extension, 10> kExtensions = {{
    {U'\f', 0x0A}, {U'^', 0x14}, {U'{', 0x28}, {U'}', 0x29}, {U'\\', 0x2F},
    {U'[', 0x3C}, {U'~', 0x3D}, {U']', 0x3E}, {U'|', 0x40}, {U'€', 0x65},
}};

// The code points of UTF-8 text; a byte that starts no valid sequence counts
// as one unknown character.
std::u32string decode(const std::string& s)
{
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // n is the number of continuation bytes the lead byte announces: 0 for ASCII, 1 to 3 for
        // the 110xxxxx, 1110xxxx and 11110xxx forms, and -1 for a byte that cannot lead. The next
        // line keeps the lead byte's payload bits.
        int n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        char32_t c = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
        // The whole sequence must lie inside the string, so a lead byte with too few bytes after
        // it is replaced rather than read past the end.
        bool ok = n >= 0 && i + static_cast<std::size_t>(n < 0 ? 0 : n) < s.size();
        // Worked example: "\xC3\xA9" gives n = 1 and c = 0x03, and the continuation byte adds its
        // six bits: (0x03 << 6) | 0x29 = 0xE9.
        for (int k = 1; ok && k <= n; ++k) {
            const auto cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (cb & 0x3F);
        }
        // A bad lead or continuation byte yields U+FFFD and moves on by one byte only, so the
        // bytes after it are tried again as leads.
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
        } else {
            out.push_back(c);
            i += static_cast<std::size_t>(n) + 1;
        }
    }
    return out;
}

const char kHex[] = "0123456789ABCDEF";

void appendHex(std::string& out, unsigned v)
{
    out.push_back(kHex[(v >> 4) & 0xF]);
    out.push_back(kHex[v & 0xF]);
}

} // namespace

// The length octet counts the digits before any F fill, in hex (12 digits give "0C"). Every '+' is
// dropped wherever it stands, and other characters are copied unchecked.
std::string EncodePhoneNumber(const std::string& Number)
{
    std::string digits;
    for (const char c : Number)
        if (c != '+')
            digits.push_back(c);
    std::string out;
    appendHex(out, static_cast<unsigned>(digits.size()));
    out += "91";
    if (digits.size() % 2 != 0)
        digits.push_back('F');
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(digits[i + 1]);
        out.push_back(digits[i]);
    }
    return out;
}

std::string ApplyGsmEscapes(const std::string& Text)
{
    std::string out;
    // The extension lookup comes first, so these characters become two septets each;
    // BuildSmsPduList counts the length after this step, so they are included.
    for (const char32_t c : decode(Text)) {
        bool done = false;
        for (const Extension& e : kExtensions)
            if (e.c == c) {
                platform::appendUtf8(out, kEsc);
                platform::appendUtf8(out, kAlphabet[e.code]);
                done = true;
                break;
            }
        if (done)
            continue;
        switch (c) {
        // These symbols are absent from kAlphabet and would turn into spaces in GsmSeptets, so
        // they are spelled out in ASCII instead.
        case U'°': out += "deg"; break;
        case U'²': out += "2"; break;
        case U'‰': out += "pm"; break;
        case U'µ': out += "u"; break;
        default: platform::appendUtf8(out, c); break;
        }
    }
    return out;
}

std::vector<uint8_t> GsmSeptets(const std::string& Text)
{
    std::vector<uint8_t> out;
    for (const char32_t c : decode(Text)) {
        // A code point not in kAlphabet, including U+FFFD from bad UTF-8, is sent as a space. The
        // search takes the first index that holds the character.
        uint8_t septet = 0x20;
        if (c == U'·') {
            septet = 0x10;
        } else {
            for (std::size_t i = 0; i < kAlphabet.size(); ++i)
                if (kAlphabet[i] == c) {
                    septet = static_cast<uint8_t>(i);
                    break;
                }
        }
        out.push_back(septet);
    }
    return out;
}

std::string PackSeptets(const std::vector<uint8_t>& Septets)
{
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    for (const uint8_t s : Septets) {
        // Worked example: "hi" gives septets 0x68 and 0x69. After both, acc = 0x68 | (0x69 << 7) =
        // 0x34E8 with 14 bits, so E8 is emitted and 0x34 remains with 6 bits, which is emitted at
        // the end: "E834". At most 14 bits are held at once.
        acc |= static_cast<unsigned>(s & 0x7F) << bits;
        bits += 7;
        while (bits >= 8) {
            appendHex(out, acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    }
    // Leftover bits short of a full octet are flushed with zero high bits. Eight septets fill
    // exactly seven octets and leave none.
    if (bits > 0)
        appendHex(out, acc & 0xFF);
    return out;
}

std::string PackGsm7Bit(const std::string& Text)
{
    return PackSeptets(GsmSeptets(Text));
}

std::vector<std::string> BuildSmsPduList(const std::string& Number, const std::string& Text)
{
    const std::string da = EncodePhoneNumber(Number);
    const std::vector<uint8_t> septets = GsmSeptets(ApplyGsmEscapes(Text));
    std::vector<std::string> pdus;
    if (septets.size() <= 160) {
        // 01 marks SMS-SUBMIT, followed by message reference 00, the destination, protocol
        // identifier 00 and data coding 00 (default alphabet). The length octet after them counts
        // septets, not octets.
        std::string pdu = "0100" + da + "0000";
        appendHex(pdu, static_cast<unsigned>(septets.size()));
        pdus.push_back(pdu + PackSeptets(septets));
        return pdus;
    }
    constexpr std::size_t kPart = 153;
    // Example: 200 septets give (200 + 152) / 153 = 2 parts, of 153 and 47 septets. Their length
    // octets are A0 and 36, because each also counts the 7 header septets.
    const std::size_t parts = (septets.size() + kPart - 1) / kPart;
    for (std::size_t i = 0; i < parts; ++i) {
        const auto first = septets.begin() + static_cast<std::ptrdiff_t>(i * kPart);
        const auto last = septets.begin() + static_cast<std::ptrdiff_t>(std::min(septets.size(), (i + 1) * kPart));
        // Seven zero septets stand for the six header octets and the fill bit
        // that aligns the text after them.
        std::vector<uint8_t> padded(7 + static_cast<std::size_t>(last - first), 0);
        std::copy(first, last, padded.begin() + 7);
        // 41 sets the user-data-header indicator in addition to SMS-SUBMIT.
        std::string pdu = "4100" + da + "0000";
        appendHex(pdu, static_cast<unsigned>(last - first + 7));
        // Header length 05, then concatenation element 00 of length 03 with reference 03, followed
        // by one octet for the part count and one for this part's number.
        pdu += "05000303";
        appendHex(pdu, static_cast<unsigned>(parts));
        appendHex(pdu, static_cast<unsigned>(i + 1));
        // The seven zero septets fill bits 0 to 48. Their first six octets, twelve hex digits, are
        // dropped in favour of the header written above. The seventh octet keeps the zero fill bit
        // in bit 0 and the first text septet in bits 1 to 7.
        pdu += PackSeptets(padded).substr(12);
        pdus.push_back(pdu);
    }
    return pdus;
}

std::string BuildSmsPdus(const std::string& Number, const std::string& Text)
{
    std::string out;
    for (const std::string& p : BuildSmsPduList(Number, Text)) {
        if (!out.empty())
            out += ",";
        out += p;
    }
    return out;
}

} // namespace remote

} // namespace kvcomm
