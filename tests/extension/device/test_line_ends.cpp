// The device and update readers of outside text (the logger's system.ini and
// other configuration files, its menu answers, release notes, the update and
// firmware manifests, the surface logger's file rewrite, the USB tree's
// system files) read a text alike whatever its line ends: CR LF, LF, CR,
// LF CR and CR CR LF, with or without a line end after the last line.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "extension/device/firmware_channel.h"
#include "extension/device/firmware_discovery.h"
#include "extension/device/firmware_identity.h"
#include "extension/device/firmware_operations.h"
#include "extension/device/surface_interval.h"
#include "extension/device/update_check.h"
#include "extension/device/update_manifest.h"
#include "sim/usb_tree.h"
#include "support/error_of.h"
#include "support/line_ends.h"
#include "support/temp_dir.h"

using kvtest::errorOf;
namespace fs = std::filesystem;

namespace {

// Sixty-four hex digits, placed in both manifests as their sha256 value.
const std::string kSha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// True when the last character is CR or LF; an empty text has no line end.
bool endsWithLineEnd(const std::string& t) { return !t.empty() && (t.back() == '\r' || t.back() == '\n'); }

// What a reader makes of a text, or its refusal.
std::string readWith(const std::function<std::string(const std::string&)>& reader, const std::string& text)
{
    // `got` stays empty when the reader throws, and then the error text is what gets returned.
    std::string got;
    const std::string error = errorOf([&] { got = reader(text); });
    // The "error: " prefix makes a refusal differ from any successful result, so a form that is
    // refused where its CR LF form was read fails the comparison.
    return error.empty() ? got : "error: " + error;
}

std::string values(const std::map<std::string, std::string>& m)
{
    // `std::map` iterates in key order, so the output is sorted by key with one key=value pair per
    // line.
    std::string s;
    for (const auto& [key, value] : m)
        s += key + "=" + value + "\n";
    return s;
}

} // namespace

TEST(DeviceLineEnds, EveryTextReaderReadsEachFormAsItsCrLfForm)
{
    // The text starts with the UTF-8 byte-order mark and mixes a blank line, spaces around '=' and
    // trailing "; ..." remarks.
    const std::string systemIni = "\xEF\xBB\xBF; RTA-M logger identity\r\n"
                                  "[system]\r\n"
                                  "initype=RTAM\r\n"
                                  "hw_id=RTA-M\r\n"
                                  "sw_id=RTA-370\r\n"
                                  "serial=1234\r\n"
                                  "hw_rev=3.1.2\r\n"
                                  "sw_ver=2.0.1 ; note\r\n"
                                  "\r\n"
                                  "[Surface]\r\n"
                                  "IntervalSeconds = 60 ; min\r\n"
                                  "enable=1\r\n";
    // In the CR LF form the release notes come back unchanged. The public firmware notes drop the
    // "- Use FWU to apply" line and everything from "Updating" on.
    const std::string notes = "Version 2.0.1\r\n"
                              "\r\n"
                              "- Faster start\r\n"
                              "  after a restart\r\n"
                              "- Use FWU to apply\r\n"
                              "\r\n"
                              "Updating\r\n"
                              "internal\r\n";
    // The manifests' URLs are built from these prefixes, so the expected strings follow whatever
    // the readers use.
    const std::string base = vytupdate::serverBase(), channel = vytfirmware::channelBase();
    struct Reader {
        const char* name;
        std::function<std::string(const std::string&)> read;
        std::string crlfText;
        std::string expected;           // what the CR LF form gives, worked out from the format by hand
        bool keepsLastLineEnd = false;  // the result ends in CR LF only when the text ends in a line end
    } readers[] = {
        {"system.ini identity",
         [](const std::string& t) {
             // The identity drops the hyphen of sw_id ("RTA-370" becomes "RTA370") and the remark
             // after sw_ver. The configuration values keep the remark, lower-case the key and
             // prefix it with the lower-cased section name.
             const vytfirmware::Identity id = vytfirmware::ini(t);
             return id.sw_id + " " + id.serial + " " + id.hw_rev + " " + id.sw_ver;
         },
         systemIni, "RTA370 1234 3.1.2 2.0.1"},
        {"configuration values", [](const std::string& t) { return values(vytfirmware::configurationValues(t)); },
         systemIni,
         "surface.enable=1\nsurface.intervalseconds=60 ; min\nsystem.hw_id=RTA-M\nsystem.hw_rev=3.1.2\n"
         "system.initype=RTAM\nsystem.serial=1234\nsystem.sw_id=RTA-370\nsystem.sw_ver=2.0.1 ; note\n"},
        {"release notes for the notes box", [](const std::string& t) { return vytupdate::updateText(t); }, notes,
         notes, true},
        {"public part of the firmware notes", [](const std::string& t) { return vytfirmware::publicNotes(t); }, notes,
         "Version 2.0.1\r\n\r\n- Faster start\r\n  after a restart\r\n\r\n"},
        {"write-lock answer",
         [](const std::string& t) { return std::string(vytfirmware::writeLockClear(t) ? "clear" : "active"); },
         "FWUST\r\n\r\nFWU write lock: ACTIVE\r\n[Config]> ", "active"},
        {"menu identity",
         [](const std::string& t) {
             // The name, serial and version come from the "Menu:" line, and the hardware revision
             // from "rev-" on the "HW:" line.
             const vytfirmware::Identity id = vytfirmware::menuIdentity(t);
             return id.sw_id + " " + id.serial + " " + id.hw_rev + " " + id.sw_ver;
         },
         "M\r\nMenu: MEVO410, SN: 1234, ver-2.0.1\r\nHW: RTA-M rev-3.1.2\r\n> to execute Leds.",
         "MEVO410 1234 3.1.2 2.0.1"},
        {"update manifest",
         [](const std::string& t) {
             const vytupdate::Manifest m = vytupdate::parse(t);
             return m.version + " " + m.url + " " + m.readme_url + " " + m.sha256;
         },
         "{\r\n  \"version\": \"1.4.12\",\r\n  \"url\": \"" + base + "release.zip\",\r\n  \"readme_url\": \"" + base +
             "notes.txt\",\r\n  \"sha256\": \"" + kSha + "\"\r\n}\r\n",
         "1.4.12 " + base + "release.zip " + base + "notes.txt " + kSha},
        {"firmware manifest",
         [](const std::string& t) {
             // The firmware manifest has no url field. The expected url is the channel prefix
             // followed by the filename.
             const vytfirmware::Manifest m = vytfirmware::manifest(t);
             return m.version + " " + m.url + " " + m.readme_url + " " + m.sha256;
         },
         "{\r\n  \"version\": \"2.0.1\",\r\n  \"hardware\": \"3.1.2\",\r\n  \"filename\": "
         "\"rta_m_update_hw3.1.2_2.0.1.bin\",\r\n  \"readme_url\": \"" + channel + "notes.txt\",\r\n  \"sha256\": \"" +
             kSha + "\"\r\n}\r\n",
         "2.0.1 " + channel + "rta_m_update_hw3.1.2_2.0.1.bin " + channel + "notes.txt " + kSha},
    };
    for (const auto& r : readers) {
        SCOPED_TRACE(r.name);
        // The CR LF form is asserted first, so a reader that fails there is not also reported once
        // for each other form.
        ASSERT_EQ(readWith(r.read, r.crlfText), r.expected);
        for (const auto& form : kvtest::lineEndForms(r.crlfText)) {
            std::string expected = r.expected;
            // Example: the notes end "internal\r\n". A form without a line end after the last line
            // yields "...internal", so the trailing CR LF is cut from `expected`.
            if (r.keepsLastLineEnd && !endsWithLineEnd(form.text))
                expected.resize(expected.size() - 2);
            EXPECT_EQ(readWith(r.read, form.text), expected) << form.name;
        }
    }
}

// The rewrite changes the digits of one value and keeps every other byte,
// each line end as the file has it.
TEST(DeviceLineEnds, TheSurfaceIntervalRewriteKeepsEachFormsLineEnds)
{
    // The two texts differ only in 600 becoming 3600.
    const std::string before = "; logger configuration\r\n"
                               "[instrument0]\r\n"
                               "enable=0\r\n"
                               "\r\n"
                               "[surface]\r\n"
                               "enable = 1\r\n"
                               "intervalSeconds = 600 ; every ten minutes\r\n"
                               "depth=2\r\n";
    const std::string after = "; logger configuration\r\n"
                              "[instrument0]\r\n"
                              "enable=0\r\n"
                              "\r\n"
                              "[surface]\r\n"
                              "enable = 1\r\n"
                              "intervalSeconds = 3600 ; every ten minutes\r\n"
                              "depth=2\r\n";
    // `lineEndForms` gives both texts their forms in the same order, so `in[i]` and `out[i]` carry
    // the same line ends. The size check guards that pairing.
    const auto in = kvtest::lineEndForms(before), out = kvtest::lineEndForms(after);
    ASSERT_EQ(in.size(), out.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(readWith([](const std::string& t) { return vytsettings::replaceSurfaceInterval(t, 3600); },
                           in[i].text),
                  out[i].text)
            << in[i].name;
}

// The USB tree's system files (mountinfo, sysfs attributes) as the kernel
// writes them, with LF, and in every other form: the same port and disk.
TEST(DeviceLineEnds, TheUsbTreeReadsAlikeInEveryForm)
{
    kvsim::UsbTree tree;
    tree.addMainboardPort();
    // The tree has the mainboard port and one logger; the discovery must find only the logger.
    const int logger = tree.addLogger({.model = "MEVO410", .serial = "4101"});
    const std::string key = tree.usbKey(logger);
    // The COM number and USB key of each firmware port, then each firmware root found for this
    // logger's key, one per line.
    const auto found = [&] {
        std::string s;
        for (const auto& [number, usb] : vytfirmware::firmwarePorts())
            s += "COM" + std::to_string(number) + " " + usb + "\n";
        for (const auto& root : vytfirmware::firmwareRoots(key))
            s += root.string() + "\n";
        return s;
    };
    // One port line and one disk line, both for the added logger.
    const std::string expected = "COM" + std::to_string(tree.comNumber(logger)) + " " + key + "\n" +
                                 tree.disk(logger).string() + "\n";
    // Here the files still have the LF line ends they were written with.
    ASSERT_EQ(found(), expected);

    // Every file the discovery reads, and its forms.
    std::vector<std::pair<fs::path, std::vector<kvtest::LineEndForm>>> files;
    // Symlinks are skipped, so each file's forms are written once, at its real path.
    for (const auto& e : fs::recursive_directory_iterator(tree.root() / "sys"))
        if (e.is_regular_file() && !fs::is_symlink(e.path()))
            files.emplace_back(e.path(), kvtest::lineEndForms(kvtest::readFileBytes(e.path())));
    const fs::path mountinfo = tree.root() / "proc/self/mountinfo";
    files.emplace_back(mountinfo, kvtest::lineEndForms(kvtest::readFileBytes(mountinfo)));
    // The form count and names are taken from the first file; every file is indexed by the same
    // `i`.
    const std::size_t forms = files.front().second.size();
    for (std::size_t i = 0; i < forms; ++i) {
        // All files are rewritten in form `i` before the discovery runs, so the whole tree has one
        // line-end form at a time.
        for (const auto& [path, form] : files)
            kvtest::writeFileBytes(path, form[i].text);
        EXPECT_EQ(found(), expected) << files.front().second[i].name;
    }
}
