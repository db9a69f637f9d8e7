/*
 * Handles the firmware channel. firmwareFetch accepts only links directly inside channelBase.
 * manifest turns latest.json into a Manifest whose file name, version and hardware must agree,
 * publicNotes drops notes about service commands, and verifyImage checks a download against the
 * manifest. firmwareCheck and firmwareImage chain these steps as jobs, which firmwareBackground
 * runs on a worker thread while the calling thread keeps pausing.
 */
#include "extension/device/firmware_channel.h"

#include <re2/re2.h>

#include <atomic>
#include <exception>
#include <map>
#include <stdexcept>
#include <thread>

#include "extension/device/firmware_identity.h"
#include "extension/device/https_fetch.h"
#include "extension/device/settings_pause.h"
#include "extension/device/update_check.h"
#include "extension/device/update_manifest.h"
#include "kv_version.h"
#include "platform/lines.h"
#include "platform/text.h"

namespace vytfirmware {

namespace {

[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

RE2::Options byteOptions(bool ignoreCase = false)
{
    RE2::Options o;
    o.set_encoding(RE2::Options::EncodingLatin1);
    o.set_case_sensitive(!ignoreCase);
    o.set_log_errors(false);
    return o;
}

std::string statusText(long status)
{
    return "Firmware server returned HTTP " + std::to_string(status) +
           ". The latest.json / README may not be published yet.";
}

const std::string& member(const std::map<std::string, std::string>& m, const char* key)
{
    // A missing key yields a reference to this single static empty string, so the result stays
    // valid after the map is gone.
    static const std::string none;
    const auto it = m.find(key);
    return it == m.end() ? none : it->second;
}

// An empty string passes; manifest checks the length separately.
bool lowerHex(std::string_view s)
{
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// Whether a block of notes speaks of service commands.
bool internal(std::string_view block)
{
    // The match ignores case, and command words must stand alone: "version" does not match ver,
    // while "Ctrl+T" or "control-t" does.
    static const RE2 service("ctrl[ +_-]*t|control[ +_-]*t|\\b(cfg|fwust|fwuclr|fwupdate|fwu|slp|ver)\\b|"
                             "confirmed_cleanup_pending|\\[config\\]|\\[sleep\\]",
                             byteOptions(true));
    return RE2::PartialMatch(re2::StringPiece(block.data(), block.size()), service);
}

} // namespace

std::string channelBase()
{
    return "https://" + vytupdate::serverHost() + "/software/firmware/rta370_mevo410/hw_3-1-2/";
}

bool url(std::string_view link, std::string_view extension)
{
    const std::string base = channelBase();
    // Example: base + "latest.json" passes, base + "old/latest.json" fails on the slash after the
    // base, and a link on another host fails the prefix.
    return link.substr(0, base.size()) == base && vytupdate::url(link, extension) &&
           link.substr(base.size()).find('/') == std::string_view::npos;
}

std::string firmwareFetch(std::string_view link, std::size_t cap)
{
    if (!url(link, ".json") && !url(link, ".txt") && !url(link, ".bin"))
        fail("Invalid firmware URL");
    static const vytupdate::FetchRules rules{"MEVO-OV-Firmware/" KV_VERSION_TEXT,
                                             8000,
                                             16384,
                                             120000,
                                             true,
                                             statusText,
                                             "Firmware download was interrupted",
                                             "Firmware server file is too large",
                                             "Firmware download timed out"};
    return vytupdate::fetchHttps(link, cap, rules);
}

Manifest manifest(std::string_view bytes)
{
    const auto members = vytupdate::manifestMembers(bytes, "Invalid firmware latest.json size");

    Manifest m;
    m.version = member(members, "version");
    m.hardware = member(members, "hardware");
    m.filename = member(members, "filename");
    m.readme_url = member(members, "readme_url");
    m.sha256 = platform::lowerAscii(member(members, "sha256"));

    version(m.version);
    // Example: rta_m_update_hw3.1.2_1.4.0b.bin yields hardware 3.1.2 and version 1.4.0b; FullMatch
    // rejects any text around the name.
    static const RE2 fileName("rta_m_update_hw(3\\.1\\.2)_([0-9]+\\.[0-9]+\\.[0-9]+[A-Za-z]?)\\.bin", byteOptions());
    std::string hardware, fileVersion;
    bool agree = RE2::FullMatch(m.filename, fileName, &hardware, &fileVersion) && hardware == m.hardware;
    try {
        agree = agree && equal(fileVersion, m.version);
    } catch (const std::runtime_error&) {
        agree = false;  // a version in the name that is no version at all
    }
    if (!agree)
        fail("Firmware filename, version and hardware do not agree");

    // The image link is built from the channel base, not taken from the manifest, so only the
    // checked file name decides what is downloaded.
    m.url = channelBase() + m.filename;
    if (!url(m.url, ".bin") || !url(m.readme_url, ".txt"))
        fail("Invalid firmware server link");
    if (m.sha256.size() != 64 || !lowerHex(m.sha256))
        fail("The firmware server must supply a SHA-256 checksum");
    return m;
}

std::string publicNotes(std::string_view notes)
{
    std::string result, block;
    const auto flush = [&] {
        // A block is kept or dropped as a whole: one service word anywhere in a paragraph or
        // bullet item removes all of it.
        if (!block.empty() && !internal(block)) {
            result += block;
            result += "\r\n";
        }
        block.clear();
    };
    platform::forEachLine(notes, [&](std::string_view line) {
        // Byte order marks are no part of a line, wherever the line stands:
        // once the lines before it are left out, any line may begin the text.
        while (line.starts_with(platform::kByteOrderMark))
            line.remove_prefix(platform::kByteOrderMark.size());
        const std::string trimmed = platform::trim(line, platform::kBlanksAndLineEnds);
        // Returning false ends the walk, so this line and every line after it are left out.
        if (platform::lowerAscii(trimmed) == "updating")
            return false;
        if (trimmed.empty()) {
            flush();
            return true;
        }
        // A bullet starts a new block even without a blank line before it, so each item is judged
        // alone.
        if (line.substr(0, 2) == "- ")
            flush();
        // The untrimmed line is kept; the trimmed copy only serves the tests above.
        block += line;
        block += "\r\n";
        return true;
    });
    // The last block has no blank line after it to flush it.
    flush();
    return result;
}

void firmwareCheck(Release& release)
{
    release.manifest = manifest(firmwareFetch(channelBase() + "latest.json", kManifestCap));
    const std::string notes = vytupdate::updateText(firmwareFetch(release.manifest.readme_url, kNotesCap));
    release.notes = publicNotes(notes);
    if (release.notes.empty())
        fail("Firmware release notes are empty. Check again after publication.");
}

void verifyImage(std::string_view image, const Manifest& manifest)
{
    // Images shorter than 32 bytes are refused before hashing, and the hash is compared with the
    // manifest's lower-cased digest.
    if (image.size() < 32 || vytupdate::updateHash(image) != manifest.sha256)
        fail("Firmware download checksum mismatch. The device has not been updated.");
    if (image.substr(0, 4) != std::string_view("\x3D\xB8\xF3\x96", 4))
        fail("The server file is not a MCUboot firmware image");
}

std::string firmwareImage(const Manifest& manifest)
{
    std::string image = firmwareFetch(manifest.url, kImageCap);
    verifyImage(image, manifest);
    return image;
}

void firmwareBackground(const std::function<void()>& job)
{
    std::atomic<bool> ended{false};
    std::exception_ptr failure;
    std::thread worker;
    try {
        // The worker captures these locals by reference, so every path out of this function joins
        // it first; destroying a thread that is still joinable would end the program.
        worker = std::thread([&] {
            try {
                job();
            } catch (...) {
                failure = std::current_exception();
            }
            // failure is written before ended is set and is read only after join, so the two
            // threads never touch it at the same time.
            ended.store(true);
        });
    } catch (const std::system_error&) {
        fail("Cannot start firmware worker");
    }
    try {
        while (!ended.load())
            vytsettings::settingsPause(20);
    } catch (...) {
        worker.join();
        throw;
    }
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace vytfirmware
