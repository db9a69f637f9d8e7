// Fuzz target of the SMS builder of the alerts: the SMS-SUBMIT PDUs of an
// alert's title and text to one number of the alert settings.
//
// Input: a byte whose low five bits give the number's digit count (at most
// 19: the alert settings take numbers that fit a 64-bit whole number) and
// whose bit 7 puts a "+" in front, then the digits (each byte taken modulo
// 10), then the text (UTF-8 as the alert texts are, or any bytes).
//
// Properties, checked by decoding every PDU here: each is upper-case hex; a
// text of up to 160 septets goes as one SMS-SUBMIT without a header, a longer
// one as parts of 153 septets with a concatenation header that counts them
// (reference 3, the total, the part's number from 1; checked while the parts
// fit the header's one-byte count); the destination reads back as the
// number's digits with international numbering; the user-data length matches
// the octets that follow; and the septets of all parts, in order, are the
// text in the GSM default alphabet with the extension table escaped and
// degree, square, per mille and micro signs replaced (mapped here from the
// code points iconv reads, when the text is valid UTF-8).
#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "terminal/comm/remote/alerts/sms_pdu.h"

using namespace kvcomm;

namespace {

using kvfuzz::check;

// The GSM 03.38 default alphabet and its extension table, by code point.
const char32_t kAlphabet[128] = {
    0x40, 0xA3, 0x24, 0xA5, 0xE8, 0xE9, 0xF9, 0xEC, 0xF2, 0xC7, 0x0A, 0xD8, 0xF8, 0x0D, 0xC5, 0xE5,
    0x394, 0x5F, 0x3A6, 0x393, 0x39B, 0x3A9, 0x3A0, 0x3A8, 0x3A3, 0x398, 0x39E, 0x1B, 0xC6, 0xE6, 0xDF, 0xC9,
    0x20, 0x21, 0x22, 0x23, 0xA4, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0xA1, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0xC4, 0xD6, 0xD1, 0xDC, 0xA7,
    0xBF, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0xE4, 0xF6, 0xF1, 0xFC, 0xE0,
};
const struct {
    char32_t c;
    uint8_t code;
} kExtension[] = {{0x0C, 0x0A}, {'^', 0x14}, {'{', 0x28}, {'}', 0x29}, {'\\', 0x2F},
                  {'[', 0x3C},  {'~', 0x3D}, {']', 0x3E}, {'|', 0x40}, {0x20AC, 0x65}};

void appendChar(std::vector<uint8_t>& out, char32_t c)
{
    if (c == 0xB7) {  // the middle dot goes as the first Greek capital's code
        out.push_back(0x10);
        return;
    }
    for (int i = 0; i < 128; ++i)
        if (kAlphabet[i] == c) {
            out.push_back(static_cast<uint8_t>(i));
            return;
        }
    out.push_back(0x20);
}

// The septets of a valid UTF-8 text, from the code points iconv reads; false
// when iconv refuses the text.
bool expectedSeptets(const std::string& text, std::vector<uint8_t>& out)
{
    static iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string in = text;
    std::string wide(in.size() * 4 + 4, '\0');
    char* ip = in.data();
    char* op = wide.data();
    std::size_t il = in.size(), ol = wide.size();
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0)
        return false;
    const std::size_t units = (wide.size() - ol) / 4;
    for (std::size_t k = 0; k < units; ++k) {
        char32_t c = 0;
        for (int b = 3; b >= 0; --b)
            c = (c << 8) | static_cast<unsigned char>(wide[k * 4 + static_cast<std::size_t>(b)]);
        bool escaped = false;
        for (const auto& e : kExtension)
            if (e.c == c) {
                out.push_back(0x1B);
                out.push_back(e.code);
                escaped = true;
            }
        if (escaped)
            continue;
        switch (c) {
        case 0xB0: out.insert(out.end(), {0x64, 0x65, 0x67}); break;  // deg
        case 0xB2: out.push_back(0x32); break;
        case 0x2030: out.insert(out.end(), {0x70, 0x6D}); break;  // pm
        case 0xB5: out.push_back(0x75); break;
        default: appendChar(out, c); break;
        }
    }
    return true;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct Decoded {
    std::vector<uint8_t> septets;
    bool header = false;
    int reference = 0, total = 0, index = 0;
};

Decoded decode(const std::string& pdu, const std::string& digits)
{
    check(pdu.size() % 2 == 0, "a PDU has whole octets");
    std::vector<uint8_t> o;
    for (std::size_t i = 0; i < pdu.size(); i += 2) {
        const int hi = hexDigit(pdu[i]), lo = hexDigit(pdu[i + 1]);
        check(hi >= 0 && lo >= 0, "a PDU is upper-case hex");
        o.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    std::size_t at = 0;
    const auto next = [&] {
        check(at < o.size(), "a PDU holds every field");
        return o[at++];
    };
    Decoded d;
    const uint8_t first = next();
    check(first == 0x01 || first == 0x41, "the first octet is SMS-SUBMIT, with a header bit or without");
    d.header = first == 0x41;
    check(next() == 0, "the message reference is 0");
    const uint8_t count = next();
    check(count == digits.size(), "the destination counts the number's digits");
    check(next() == 0x91, "the destination has international numbering");
    std::string read;
    for (std::size_t k = 0; k < (count + 1u) / 2; ++k) {
        const uint8_t b = next();
        read += static_cast<char>('0' + (b & 0xF));
        if ((b >> 4) == 0xF)
            check(read.size() == count, "only the last semi-octet is the filler");
        else
            read += static_cast<char>('0' + (b >> 4));
    }
    check(read == digits, "the destination reads back as the number's digits");
    check(next() == 0 && next() == 0, "protocol identifier and coding are 0 (GSM 7-bit)");
    const uint8_t udl = next();
    const std::size_t octets = (udl * 7u + 7) / 8;
    check(o.size() - at == octets, "the user-data length matches the octets that follow");
    std::size_t skip = 0;
    if (d.header) {
        check(udl >= 7, "a part holds its header");
        check(o[at] == 5 && o[at + 1] == 0 && o[at + 2] == 3, "the header is one concatenation element");
        d.reference = o[at + 3];
        d.total = o[at + 4];
        d.index = o[at + 5];
        skip = 7;  // six header octets and the fill bit
    }
    for (std::size_t s = skip; s < udl; ++s) {
        unsigned v = 0;
        for (int bit = 0; bit < 7; ++bit) {
            const std::size_t pos = s * 7 + static_cast<std::size_t>(bit);
            v |= ((o[at + pos / 8] >> (pos % 8)) & 1u) << bit;
        }
        d.septets.push_back(static_cast<uint8_t>(v));
    }
    if (d.header)
        check((o[at + 6] & 1) == 0, "the fill bit is 0");
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::Input in(data, size);
    const uint8_t form = in.byte();
    std::string digits;
    for (int k = 0; k < (form & 0x1F) % 20; ++k)
        digits += static_cast<char>('0' + in.byte() % 10);
    const std::string number = (form & 0x80 ? "+" : "") + digits;
    const std::string text = in.rest();

    const std::vector<uint8_t> septets = remote::GsmSeptets(remote::ApplyGsmEscapes(text));
    std::vector<uint8_t> expected;
    if (expectedSeptets(text, expected))
        check(septets == expected, "the septets are the text's characters in the GSM alphabet");

    const std::vector<std::string> pdus = remote::BuildSmsPduList(number, text);
    std::vector<uint8_t> sent;
    if (septets.size() <= 160) {
        check(pdus.size() == 1, "up to 160 septets go as one SMS");
        const Decoded d = decode(pdus[0], digits);
        check(!d.header, "a single SMS has no header");
        sent = d.septets;
    } else {
        check(pdus.size() == (septets.size() + 152) / 153, "a longer text goes in parts of 153 septets");
        for (std::size_t i = 0; i < pdus.size(); ++i) {
            const Decoded d = decode(pdus[i], digits);
            check(d.header, "every part has a header");
            check(i + 1 == pdus.size() || d.septets.size() == 153, "every part but the last holds 153 septets");
            if (pdus.size() <= 255)
                check(d.reference == 3 && d.total == static_cast<int>(pdus.size()) &&
                          d.index == static_cast<int>(i + 1),
                      "the header names the reference, the total and the part's number");
            sent.insert(sent.end(), d.septets.begin(), d.septets.end());
        }
    }
    check(sent == septets, "the parts carry the text's septets in order");

    std::string joined;
    for (const std::string& p : pdus)
        joined += (joined.empty() ? "" : ",") + p;
    check(remote::BuildSmsPdus(number, text) == joined, "the joined form is the parts with commas");
    return 0;
}
