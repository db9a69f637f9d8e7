// The logger firmware channel: manifest, release notes and image, read and
// checked on their own and fetched from a local HTTPS server with a test
// certificate authority; and the background runner of the fetches.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "extension/device/firmware_channel.h"
#include "extension/device/settings_pause.h"
#include "extension/device/update_manifest.h"
#include "extension/device/update_test_server.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "support/error_of.h"
#include "support/temp_dir.h"
#include "support/wait.h"

using namespace vytfirmware;
using kvtest::errorOf;
using kvtest::sha256Hex;
namespace fs = std::filesystem;

namespace {

// An accepted image must start with these four bytes. Changing only the last of them makes
// verifyImage refuse an image whose digest still matches.
const std::string kMagic("\x3D\xB8\xF3\x96", 4);

// The channel folder as the manifest and the links see it.
std::string base() { return channelBase(); }

// Builds manifest JSON from fields whose defaults agree with one another and with the channel
// folder. Tests change one or two fields to break exactly one rule.
struct ManifestText {
    std::string version = "2.0.1";
    std::string hardware = "3.1.2";
    std::string filename = "rta_m_update_hw3.1.2_2.0.1.bin";
    std::string readme = "notes-2.0.1.txt";  // relative to the channel folder unless it starts with "https:"
    // 64 hex characters, the length of a SHA-256 digest written in hex.
    std::string sha256 = std::string(64, 'a');

    // Keys come out in a fixed order with no escaping, so field values must not contain quotes or
    // backslashes.
    std::string json() const
    {
        // rfind with position 0 tests for the prefix "https:". Anything else is joined to base(),
        // e.g. "notes-2.0.1.txt" becomes base() + "notes-2.0.1.txt".
        const std::string readmeUrl = readme.rfind("https:", 0) == 0 ? readme : base() + readme;
        return "{\"version\":\"" + version + "\",\"hardware\":\"" + hardware + "\",\"filename\":\"" + filename +
               "\",\"readme_url\":\"" + readmeUrl + "\",\"sha256\":\"" + sha256 + "\"}";
    }
};

// Release notes for several audiences, with what users should see of them.
const std::string kNotes = "MEVO410 / RTA370 firmware 2.0.1\n"
                           "\n"
                           "- Faster start of logging after power-up.\n"
                           "- Surface interval can be set to 10 s.\n"
                           "- Service: the CFG menu has a new FWUST command.\n"
                           "\n"
                           "Known issues\n"
                           "  The logger keeps its clock through a restart.\n"
                           "\n"
                           "Updating\n"
                           "Press Ctrl-T, then FWU in the [Config] menu.\n"
                           "\n"
                           "Public text after the marker is not shown either.\n";
// This is what publicNotes keeps of kNotes. Each list item becomes its own paragraph, and the item
// naming CFG is dropped. Nothing from the "Updating" heading on is kept, even the line that would
// pass by itself. Line ends become CRLF, and every kept paragraph ends with a blank line.
const std::string kPublicNotes = "MEVO410 / RTA370 firmware 2.0.1\r\n\r\n"
                                 "- Faster start of logging after power-up.\r\n\r\n"
                                 "- Surface interval can be set to 10 s.\r\n\r\n"
                                 "Known issues\r\n"
                                 "  The logger keeps its clock through a restart.\r\n\r\n";

} // namespace

TEST(FirmwareManifest, NamesVersionsHardwareAndLinksMustAgree)
{
    const std::string disagree = "Firmware filename, version and hardware do not agree";
    const std::string badLink = "Invalid firmware server link";
    const std::string noSum = "The firmware server must supply a SHA-256 checksum";
    // Copies the default manifest, applies one change and returns the JSON. The comma operator in
    // the cases lets a single lambda change two fields.
    const auto with = [](auto change) {
        ManifestText m;
        change(m);
        return m.json();
    };
    // The cases show these rules. A byte order mark, CRLF, extra keys, any key order and an
    // uppercase digest are accepted. "002.0.1" agrees with a filename naming 2.0.1, and "2.0.1a"
    // with "2.0.1A". Hardware must stay 3.1.2 even if the filename agrees. The extension must be
    // lowercase ".bin". The digest must be exactly 64 hex characters. Values must be strings, keys
    // may not repeat, and size must be above zero and at most kManifestCap.
    struct Case {
        std::string json;
        std::string error;
    } cases[] = {
        {ManifestText().json(), ""},
        {"\xEF\xBB\xBF{\r\n \"sha256\": \"" + std::string(64, 'A') + "\",\r\n \"note\": \"x\",\r\n \"readme_url\": \"" +
             base() + "notes-2.0.1.txt\",\r\n \"filename\": \"rta_m_update_hw3.1.2_2.0.1.bin\",\r\n \"hardware\": "
             "\"3.1.2\",\r\n \"version\": \"2.0.1\"\r\n}\r\n",
         ""},
        {with([](auto& m) { m.version = "2.0.1a", m.filename = "rta_m_update_hw3.1.2_2.0.1A.bin"; }), ""},
        {with([](auto& m) { m.version = "002.0.1"; }), ""},
        {with([](auto& m) { m.filename = "rta_m_update_hw(3.1.2)_2.0.1.bin"; }), disagree},
        {with([](auto& m) { m.hardware = "3.1.3", m.filename = "rta_m_update_hw3.1.3_2.0.1.bin"; }), disagree},
        {with([](auto& m) { m.hardware = "3.1.3"; }), disagree},
        {with([](auto& m) { m.filename = "rta_m_update_hw3.1.2_2.0.2.bin"; }), disagree},
        {with([](auto& m) { m.filename = "rta_m_update_hw3.1.2_2.0.1.BIN"; }), disagree},
        {with([](auto& m) { m.filename = "rta_m_update_hw3.1.2_1234567.0.1.bin"; }), disagree},
        {with([](auto& m) { m.version = "2.0"; }), "Unrecognized firmware version: 2.0"},
        {with([](auto& m) { m.readme = "notes/2.0.1.txt"; }), badLink},
        {with([](auto& m) { m.readme = "../notes.txt"; }), badLink},
        {with([](auto& m) { m.readme = "notes.txt?x=.txt"; }), badLink},
        {with([](auto& m) { m.readme = "notes-2.0.1.TXT"; }), badLink},
        {with([](auto& m) { m.readme = "https://" + vytupdate::serverHost() + "/software/notes.txt"; }), badLink},
        {with([](auto& m) { m.readme = "https://elsewhere.example/software/firmware/rta370_mevo410/hw_3-1-2/n.txt"; }),
         badLink},
        {with([](auto& m) { m.sha256 = std::string(63, 'a'); }), noSum},
        {with([](auto& m) { m.sha256 = std::string(65, 'a'); }), noSum},
        {with([](auto& m) { m.sha256 = std::string(63, 'a') + "g"; }), noSum},
        {"{\"version\":\"2.0.1\",\"hardware\":\"3.1.2\",\"filename\":\"rta_m_update_hw3.1.2_2.0.1.bin\","
         "\"readme_url\":\"" + base() + "n.txt\"}",
         noSum},
        {"{\"version\":2}", "Invalid update manifest JSON"},
        {"{\"version\":\"2.0.1\",\"version\":\"2.0.1\"}", "Duplicate manifest key"},
        {"", "Invalid firmware latest.json size"},
        {ManifestText().json() + std::string(kManifestCap - ManifestText().json().size() + 1, ' '),
         "Invalid firmware latest.json size"},
    };
    // Each case parses into a fresh Manifest, and an empty expected error means the parse must
    // succeed.
    for (const auto& c : cases) {
        Manifest m;
        EXPECT_EQ(errorOf([&] { m = manifest(c.json); }), c.error) << c.json;
        // For every accepted manifest the download link is base() plus the filename, and the
        // digest is stored in lowercase. The case with 64 'A's comes out as 64 'a's.
        if (c.error.empty()) {
            EXPECT_EQ(m.url, base() + m.filename);
            EXPECT_EQ(m.sha256, std::string(64, 'a'));
        }
    }
    const Manifest m = manifest(ManifestText().json());
    EXPECT_EQ(m.version, "2.0.1");
    EXPECT_EQ(m.hardware, "3.1.2");
    EXPECT_EQ(m.filename, "rta_m_update_hw3.1.2_2.0.1.bin");
    EXPECT_EQ(m.readme_url, base() + "notes-2.0.1.txt");
}

TEST(FirmwareLinks, StayDirectlyInTheChannelFolder)
{
    // Hardware 3.1.2 appears in the folder path as "hw_3-1-2".
    EXPECT_EQ(base(), "https://" + vytupdate::serverHost() + "/software/firmware/rta370_mevo410/hw_3-1-2/");
    // url() accepts only https links lying directly in this hardware's folder with the expected
    // extension. A subfolder, a space, a percent escape, a leading "..", another hardware folder
    // or plain http is refused.
    struct Case {
        std::string link;
        const char* extension;
        bool ok;
    } cases[] = {
        {base() + "latest.json", ".json", true},
        {base() + "rta_m_update_hw3.1.2_2.0.1.bin", ".bin", true},
        {base() + "latest.json", ".txt", false},
        {base() + "sub/latest.json", ".json", false},
        {base() + "a b.txt", ".txt", false},
        {base() + "a%20b.txt", ".txt", false},
        {base() + "..latest.json", ".json", false},
        {"https://" + vytupdate::serverHost() + "/software/firmware/rta370_mevo410/hw_3-1-3/latest.json", ".json", false},
        {"http://" + vytupdate::serverHost() + "/software/firmware/rta370_mevo410/hw_3-1-2/latest.json", ".json", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(url(c.link, c.extension), c.ok) << c.link;
}

TEST(FirmwareNotes, WithholdServiceTextAndEverythingFromUpdating)
{
    // A paragraph is dropped whole if it contains a service word in any case. Those words are fwu,
    // CFG, [SLEEP], confirmed_cleanup_pending, control + t, ctrl_t, ver and slp. Matching is by
    // whole word, so "version" and "verification" pass while "ver" does not. A line holding only
    // "Updating", with any case or surrounding spaces, ends the public text. A sentence merely
    // starting with "Updating" does not. Indented lines continue the list item above them.
    struct Case {
        std::string text;
        std::string shown;
    } cases[] = {
        {kNotes, kPublicNotes},
        {"Only this paragraph\nmentions fwu.\n", ""},
        {"Use Fwu\r\n", ""},
        {"A paragraph about firmware\r\n", "A paragraph about firmware\r\n\r\n"},
        {"A version and a verification\n", "A version and a verification\r\n\r\n"},
        {"Open the [SLEEP] menu\n\nThen confirmed_cleanup_pending clears\n\nPress control + t\n\nctrl_t\n", ""},
        {"Check ver and slp\n\nKept\n", "Kept\r\n\r\n"},
        {"Before\n  UPDATING \nafter\n", "Before\r\n\r\n"},
        {"Updating the logger is quicker now\n", "Updating the logger is quicker now\r\n\r\n"},
        {"- one\n  more of one\n- two, with CFG\n", "- one\r\n  more of one\r\n\r\n"},
        {"", ""},
        {"\n\n", ""},
        // A carriage return alone ends a line; before a line feed it is part
        // of that line end.
        {"One line\rand the next\n", "One line\r\nand the next\r\n\r\n"},
        {"First\r\rSecond, about FWU\r", "First\r\n\r\n"},
        {"Doubled\r\r\nline ends\r\r\n", "Doubled\r\nline ends\r\n\r\n"},
        // A byte order mark begins no line, not only the first: the public
        // part never begins with one, whatever was left out before it.
        {"Uses fwu\n\n\xEF\xBB\xBFKept\n", "Kept\r\n\r\n"},
        {"- one\n\xEF\xBB\xBF- two, with CFG\n", "- one\r\n\r\n"},
        {"\n\xEF\xBB\xBF\xEF\xBB\xBF\n\xEF\xBB\xBFKept\n", "Kept\r\n\r\n"},
    };
    // Each kept paragraph ends with CRLF CRLF. Empty input, or input of blank lines only, gives an
    // empty string.
    for (const auto& c : cases)
        EXPECT_EQ(publicNotes(c.text), c.shown) << c.text;
}

TEST(FirmwareImage, MustMatchTheManifestAndCarryTheMagicNumber)
{
    const std::string image = kMagic + std::string(28, '\x01');  // 32 bytes, the smallest accepted
    const auto manifestFor = [](const std::string& bytes) {
        Manifest m;
        m.sha256 = sha256Hex(bytes);
        return m;
    };
    const std::string mismatch = "Firmware download checksum mismatch. The device has not been updated.";
    std::string altered = image;
    // Flips one bit in the body while the manifest keeps the original digest.
    altered[20] ^= 1;
    // Only the fourth leading byte differs, and the manifest gets this image's own digest. So the
    // start check is the only check that can fail here.
    const std::string noMagic = "\x3D\xB8\xF3\x97" + image.substr(4);
    // Cutting the smallest image to 31 bytes is refused with the checksum-mismatch text even
    // though its digest matches, so a short image reads to the user as a mismatch.
    struct Case {
        std::string bytes;
        Manifest manifest;
        std::string error;
    } cases[] = {
        {image, manifestFor(image), ""},
        {altered, manifestFor(image), mismatch},
        {image.substr(0, 31), manifestFor(image.substr(0, 31)), mismatch},
        {noMagic, manifestFor(noMagic), "The server file is not a MCUboot firmware image"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf([&] { verifyImage(c.bytes, c.manifest); }), c.error);
}

namespace {

// One local HTTPS firmware channel is shared by the suite. It is created before the first test and
// deleted after the last. use() runs before each test, so the fetches below go to it.
class FirmwareServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { channel_ = new kvtest::FirmwareChannel; }
    static void TearDownTestSuite()
    {
        delete channel_;
        channel_ = nullptr;
    }
    void SetUp() override { ASSERT_NO_THROW(channel_->use()); }

    static fs::path channel() { return channel_->channel(); }
    static void serve(const std::string& name, const std::string& bytes) { channel_->serve(name, bytes); }
    static std::string requests() { return channel_->requests(); }

    static kvtest::FirmwareChannel* channel_;
};

kvtest::FirmwareChannel* FirmwareServerTest::channel_ = nullptr;

} // namespace

TEST_F(FirmwareServerTest, CheckFetchesTheManifestAndThePublicNotes)
{
    // A manifest of the full size, with a byte order mark.
    std::string text = "\xEF\xBB\xBF" + ManifestText().json();
    // Pads with spaces so that, counting the 3 byte-order-mark bytes, the manifest is exactly
    // kManifestCap bytes. That is the largest accepted size, and the earlier test refuses one byte
    // more.
    text += std::string(kManifestCap - text.size(), ' ');
    serve("latest.json", text);
    // The notes also start with a byte order mark, and it must not reach the public text.
    serve("notes-2.0.1.txt", "\xEF\xBB\xBF" + kNotes);

    Release release;
    firmwareCheck(release);
    EXPECT_EQ(release.manifest.version, "2.0.1");
    EXPECT_EQ(release.manifest.url, base() + "rta_m_update_hw3.1.2_2.0.1.bin");
    EXPECT_EQ(release.notes, kPublicNotes);

    // Both requests name the firmware agent of this build and ask past any cache.
    const std::string agent = "\tMEVO-OV-Firmware/1.4.11\tno-cache\n";
    // The request log has one line per request: path, tab, agent, tab, cache directive.
    const std::string log = requests();
    EXPECT_NE(log.find("/software/firmware/rta370_mevo410/hw_3-1-2/latest.json" + agent), std::string::npos) << log;
    EXPECT_NE(log.find("/software/firmware/rta370_mevo410/hw_3-1-2/notes-2.0.1.txt" + agent), std::string::npos) << log;
}

TEST_F(FirmwareServerTest, CheckRefusesWhatIsMissingOrAltered)
{
    const std::string notPublished = ". The latest.json / README may not be published yet.";
    ManifestText otherHardware;
    otherHardware.filename = "rta_m_update_hw3.1.3_2.0.1.bin";
    struct Case {
        const char* what;
        std::string manifest;        // empty: none served
        std::string manifestStatus;  // served in place of the manifest
        std::string notes;           // empty: none served
        std::string error;
        bool manifestKept;           // the check got as far as the notes
    } cases[] = {
        {"no manifest", "", "", "", "Firmware server returned HTTP 404" + notPublished, false},
        {"a redirect", "", "302 https://elsewhere.example/latest.json", "",
         "Could not connect to the update server. Try again later.", false},
        {"a manifest for other hardware", otherHardware.json(), "", kNotes, "Firmware filename, version and hardware do not agree",
         false},
        {"an oversized manifest", ManifestText().json() + std::string(kManifestCap, ' '), "", kNotes,
         "Firmware server file is too large", false},
        {"no notes", ManifestText().json(), "", "", "Firmware server returned HTTP 404" + notPublished, true},
        {"notes with a zero byte", ManifestText().json(), "", std::string("a\0b", 3), "The release notes are not plain text.",
         true},
        {"notes for service only", ManifestText().json(), "", "Press Ctrl-T for the menu.\n",
         "Firmware release notes are empty. Check again after publication.", true},
    };
    // The folder is emptied and rebuilt for every case, so no file from an earlier case is served.
    for (const auto& c : cases) {
        fs::remove_all(channel());
        fs::create_directories(channel());
        if (!c.manifest.empty())
            serve("latest.json", c.manifest);
        if (!c.manifestStatus.empty())
            serve("latest.json.status", c.manifestStatus);
        if (!c.notes.empty())
            serve("notes-2.0.1.txt", c.notes);
        Release release;
        EXPECT_EQ(errorOf([&] { firmwareCheck(release); }), c.error) << c.what;
        // release.manifest is filled only once the manifest has passed every check. It is kept
        // when the failure comes later, in the notes. release.notes stays empty on any failure.
        EXPECT_EQ(release.manifest.version, c.manifestKept ? "2.0.1" : "") << c.what;
        EXPECT_EQ(release.notes, "") << c.what;
    }
}

TEST_F(FirmwareServerTest, ImageIsFetchedVerifiedAndRefusedWhenAltered)
{
    std::string image = kMagic;
    image.reserve(kImageCap + 1);
    // Fills the image up to exactly kImageCap bytes. The i / 4096 term shifts the pattern from one
    // 4096-byte block to the next, so blocks differ.
    for (std::size_t i = image.size(); i < kImageCap; ++i)
        image += static_cast<char>(i * 7 + i / 4096);
    ASSERT_EQ(image.size(), 4u * 1024 * 1024);
    // Only the digest is set. The designated initializer leaves every other default in place, so
    // the manifest agrees with the served filename.
    Manifest m = manifest(ManifestText{.sha256 = sha256Hex(image)}.json());
    serve(m.filename, image);
    // An image of exactly kImageCap bytes is still accepted.
    EXPECT_EQ(firmwareImage(m), image);  // exactly 4 MiB

    // Serves new bytes under the same name with the manifest's digest replaced, and returns the
    // resulting error text.
    const auto refused = [&](const std::string& served, const std::string& sha) {
        serve(m.filename, served);
        Manifest with = m;
        with.sha256 = sha;
        return errorOf([&] { firmwareImage(with); });
    };
    std::string altered = image;
    altered[123456] ^= 0x20;
    EXPECT_EQ(refused(altered, sha256Hex(image)), "Firmware download checksum mismatch. The device has not been updated.");
    // One byte over the cap is refused for size, even with a matching digest.
    EXPECT_EQ(refused(image + "x", sha256Hex(image + "x")), "Firmware server file is too large");
    const std::string elf = "\x7F" "ELF" + image.substr(4);
    EXPECT_EQ(refused(elf, sha256Hex(elf)), "The server file is not a MCUboot firmware image");

    Manifest elsewhere = m;
    // The link leaves the hardware folder, so it is refused before any request. The log check
    // below confirms that nothing was fetched.
    elsewhere.url = "https://" + channel_->host() + "/software/firmware/" + m.filename;
    EXPECT_EQ(errorOf([&] { firmwareImage(elsewhere); }), "Invalid firmware URL");
    EXPECT_EQ(requests().find("/software/firmware/rta_m"), std::string::npos);  // nothing was asked for
}

TEST(FirmwareBackground, RunsTheJobWhileTheCallerKeepsDispatching)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    // firmwareBackground dispatches the calling thread's events while it waits, and that needs an
    // application object.
    QCoreApplication app(argc, argv);

    // The job ends only once the caller has dispatched a queued call.
    std::atomic<bool> dispatched{false};
    // The queued call only runs when the calling thread processes events. The job waits for it, so
    // the job can only finish if firmwareBackground dispatches while waiting.
    QMetaObject::invokeMethod(&app, [&] { dispatched = true; }, Qt::QueuedConnection);
    firmwareBackground([&] { kvtest::waitUntil([&] { return dispatched.load(); }); });
    EXPECT_TRUE(dispatched);

    // Its failure comes back on the calling thread, whatever its type.
    EXPECT_EQ(errorOf([] { firmwareBackground([] { throw std::runtime_error("Firmware download was interrupted"); }); }),
              "Firmware download was interrupted");
    // An exception that is not a std::exception comes back with its own type.
    EXPECT_THROW(firmwareBackground([] { throw 42; }), int);

    // A quit request while waiting: the job still ends before the caller hears of it.
    std::atomic<bool> ended{false};
    // The quit event is posted before the call and seen while waiting. The caller gets
    // "Application closing" only after the 100 ms job has finished, as ended shows.
    QCoreApplication::postEvent(&app, new QEvent(QEvent::Quit));
    EXPECT_EQ(errorOf([&] {
                  firmwareBackground([&] {
                      std::this_thread::sleep_for(std::chrono::milliseconds(100));
                      ended = true;
                  });
              }),
              "Application closing");
    EXPECT_TRUE(ended);
}

TEST(SettingsPause, WaitsOnTheWaitersClock)
{
    platform::FakeWaiter clock;
    int slices = 0;
    // Counts each sleep the pause asks the fake waiter for.
    clock.onSleep = [&](int64_t) { ++slices; };
    platform::setWaiter(&clock);
    const int64_t start = clock.nowMs();
    // A pause of zero returns 0 without sleeping.
    EXPECT_EQ(vytsettings::settingsPause(0), 0u);
    EXPECT_EQ(slices, 0);
    // 10000 ms is waited as 1000 sleeps of 10 ms. The fake time advances by exactly 10000, and the
    // call returns the time waited.
    EXPECT_EQ(vytsettings::settingsPause(10000), 10000u);
    EXPECT_EQ(clock.nowMs() - start, 10000);
    EXPECT_EQ(slices, 1000);  // 10 ms slices
    // Removes the local fake waiter so nothing later uses it after this test ends.
    platform::setWaiter(nullptr);
}
