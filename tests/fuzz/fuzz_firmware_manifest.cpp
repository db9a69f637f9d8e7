// Fuzz target of the logger firmware channel's texts: the manifest
// (latest.json) and the release notes. Input: a selector byte, then the text.
// Properties: an accepted manifest, written again as JSON of our own from its
// fields, is accepted as the same manifest, and its links lie in the channel
// folder; the public part of the notes keeps CR LF line ends and is its own
// public part (reducing it again changes nothing), and notes without CR read
// alike with their LFs made CR LF, CR, LF CR or CR CR LF.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "extension/device/firmware_channel.h"
#include "fuzz_support.h"

namespace {

std::string jsonText(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using kvfuzz::check;
    kvfuzz::home();
    kvfuzz::Input in(data, size);
    const uint8_t which = in.byte();
    const std::string text = in.rest();

    if (which & 1) {
        const std::string notes = vytfirmware::publicNotes(text);
        for (std::size_t i = 0; i < notes.size(); ++i)
            if (notes[i] == '\n')
                check(i > 0 && notes[i - 1] == '\r', "the notes' lines end with CR LF");
        check(notes.empty() || notes.ends_with("\r\n"), "the notes end with a line end");
        check(vytfirmware::publicNotes(notes) == notes, "the public part of the notes is its own public part");
        if (text.find('\r') == std::string::npos)
            for (const char* eol : {"\r\n", "\r", "\n\r", "\r\r\n"}) {
                std::string form;
                for (char c : text)
                    form += c == '\n' ? std::string(eol) : std::string(1, c);
                check(vytfirmware::publicNotes(form) == notes, "the notes read alike whatever their line ends");
            }
        return 0;
    }

    vytfirmware::Manifest m;
    try {
        m = vytfirmware::manifest(text);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const std::string base = vytfirmware::channelBase();
    check(m.url == base + m.filename && vytfirmware::url(m.url, ".bin") && vytfirmware::url(m.readme_url, ".txt"),
          "the manifest's links lie in the channel folder");
    const std::string again = "{\"version\": " + jsonText(m.version) + ", \"hardware\": " + jsonText(m.hardware) +
                              ", \"filename\": " + jsonText(m.filename) + ", \"readme_url\": " +
                              jsonText(m.readme_url) + ", \"sha256\": " + jsonText(m.sha256) + "}";
    vytfirmware::Manifest back;
    try {
        back = vytfirmware::manifest(again);
    } catch (const std::runtime_error& e) {
        kvfuzz::fail("a manifest written again from its fields is accepted", again + "\n" + e.what());
    }
    check(back.version == m.version && back.hardware == m.hardware && back.filename == m.filename &&
              back.readme_url == m.readme_url && back.sha256 == m.sha256 && back.url == m.url,
          "a manifest written again reads back the same");
    return 0;
}
