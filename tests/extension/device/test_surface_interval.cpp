// The MEVO410 surface logger's interval in config/system.ini: the rewrite that
// changes only the one value, the files it refuses, and the whole flow with the
// simulated logger (scripts/logger_settings.sim) over a pseudo-terminal and
// its disk in a fake USB tree.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "device_host.h"
#include "extension/device/firmware_identity.h"
#include "extension/device/surface_interval.h"
#include "platform/prompt.h"
#include "settings_fakes.h"
#include "sim/usb_tree.h"
#include "support/error_of.h"
#include "support/temp_dir.h"

using namespace kvcomm;

using namespace vytsettings;
using kvtest::errorOf;
namespace fs = std::filesystem;

namespace {

const char kRefused[] =
    "system.ini must already be Surface-only, with one [surface].intervalSeconds. No mode change will be made.";

const std::string kSurfaceIni = "; logger configuration\r\n"
                                "[system]\r\nsw_id=MEVO410\r\nserial=1234\r\n"
                                "[instrument0]\r\nenable=0\r\nintervalSeconds=5\r\n"
                                "[surface]\r\nenable = 1\r\nintervalSeconds = 600 ; every ten minutes\r\n"
                                "depth=2\r\n";

std::string with3600(std::string text)
{
    const auto at = text.find("= 600 ;");
    text.replace(at + 2, 3, "3600");
    return text;
}

// The settings of a configuration that differ between two texts, as the
// firmware update's configuration reader sees them.
std::vector<std::string> changedSettings(const std::string& before, const std::string& after)
{
    const auto a = vytfirmware::configurationValues(before);
    const auto b = vytfirmware::configurationValues(after);
    std::vector<std::string> changed;
    for (const auto& [key, value] : a) {
        const auto it = b.find(key);
        if (it == b.end() || it->second != value)
            changed.push_back(key);
    }
    for (const auto& [key, value] : b)
        if (!a.count(key))
            changed.push_back(key);
    return changed;
}

} // namespace

// Expected texts follow the written steps of the rewrite (checked with a
// short Python script that applies the header and setting patterns as
// regular expressions).
TEST(SurfaceIni, OnlyTheOneValueChanges)
{
    const std::string longComment = "comment=" + std::string(26250, 'x');
    const std::string blanks(26250, ' ');
    struct Case {
        const char* what;
        std::string in;
        int seconds;
        std::string out;
    } cases[] = {
        {"blank and comment kept", kSurfaceIni, 3600, with3600(kSurfaceIni)},
        {"capitals, LF only, trailing blanks, no last line end",
         "[SURFACE]\nEnable=1\n  IntervalSECONDS\t=\t 600  \t# ten minutes", 60,
         "[SURFACE]\nEnable=1\n  IntervalSECONDS\t=\t 60  \t# ten minutes"},
        {"instrument section switched off explicitly, leading zeros",
         "[Surface]\r\nenable=001\r\nintervalSeconds=0600\r\n[instrument0]\r\nenable=00\r\n", 86400,
         "[Surface]\r\nenable=001\r\nintervalSeconds=86400\r\n[instrument0]\r\nenable=00\r\n"},
        {"the value runs to its last character that is no blank or tab",
         "[surface]\nenable=1\nintervalSeconds=5 Snt0 senable=1\n", 13163,
         "[surface]\nenable=1\nintervalSeconds=13163\n"},
        {"a signed instrument value reads as no digits: 0",
         "[surface]\nenable=1\nintervalSeconds=600\n[instrument0]\nenable=-1\n", 1,
         "[surface]\nenable=1\nintervalSeconds=1\n[instrument0]\nenable=-1\n"},
        {"a long comment line",
         "[surface]\r\n" + longComment + "\r\nenable=1\r\nintervalSeconds=600\r\n", 900,
         "[surface]\r\n" + longComment + "\r\nenable=1\r\nintervalSeconds=900\r\n"},
        {"a long line of blanks, a long value", "[surface]\n" + blanks + "\nenable=1\nintervalSeconds=600" + blanks + "x\n",
         900, "[surface]\n" + blanks + "\nenable=1\nintervalSeconds=900\n"},
        {"a fraction", "[surface]\r\nenable=1\r\nintervalSeconds=600.5\r\n", 60,
         "[surface]\r\nenable=1\r\nintervalSeconds=60\r\n"},
        {"no number", "[surface]\nenable=1\nintervalSeconds=abc\n", 60, "[surface]\nenable=1\nintervalSeconds=60\n"},
        {"a sign", "[surface]\nenable=1\nintervalSeconds=+600\n", 60, "[surface]\nenable=1\nintervalSeconds=60\n"},
        {"the last enable counts", "[Surface]\nenable=0\nEnable=1\nintervalSeconds=600\n", 60,
         "[Surface]\nenable=0\nEnable=1\nintervalSeconds=60\n"},
        {"a header without its bracket leaves the section as it is",
         "[surface]\nenable=0\nintervalSeconds=600\n[instrument0\nenable=1\n", 60,
         "[surface]\nenable=0\nintervalSeconds=60\n[instrument0\nenable=1\n"},
        {"settings twice in other sections",
         "[system]\nserial=1\nserial=2\n[instrument0]\nenable=1\nenable=0\n[surface]\nenable=1\nintervalSeconds=600\n",
         60, "[system]\nserial=1\nserial=2\n[instrument0]\nenable=1\nenable=0\n[surface]\nenable=1\nintervalSeconds=60\n"},
        {"white space before the header, text after it, blanks inside the value",
         " \t[Surface] ; main\r\nenable=1\r\nintervalSeconds\t= 6 0 0 \t;c\r\n", 60,
         " \t[Surface] ; main\r\nenable=1\r\nintervalSeconds\t= 60 \t;c\r\n"},
        {"a carriage return inside the line ends its content",
         "[surface]\nenable=1\nintervalSeconds=600\rtail\n", 60, "[surface]\nenable=1\nintervalSeconds=60\rtail\n"},
        {"settings before the first header belong to no section",
         "enable=1\nintervalSeconds=5\n[surface]\nenable=1\nintervalSeconds=600\n", 60,
         "enable=1\nintervalSeconds=5\n[surface]\nenable=1\nintervalSeconds=60\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = replaceSurfaceInterval(c.in, c.seconds);
        EXPECT_EQ(out, c.out);
        // Where the firmware update's stricter reader reads the file, it finds
        // only the interval changed.
        if (errorOf([&] { vytfirmware::configurationValues(c.in); }).empty())
            EXPECT_EQ(changedSettings(c.in, out), std::vector<std::string>{"surface.intervalseconds"});
    }
}

TEST(SurfaceIni, FilesThatAreNotSurfaceOnlyAreRefused)
{
    struct Case {
        const char* what;
        std::string in;
        std::string error;
    } cases[] = {
        {"instrument enabled", "[instrument0]\nenable=1\n[surface]\nenable=1\nintervalSeconds=600\n", kRefused},
        {"surface not enabled", "[surface]\nenable=2\nintervalSeconds=600\n", kRefused},
        {"surface enabled with a sign", "[surface]\nenable=+1\nintervalSeconds=600\n[instrument0]\nenable=0\n",
         kRefused},
        {"the last surface enable is 0", "[surface]\nenable=1\nenable=0\nintervalSeconds=600\n", kRefused},
        {"no interval", "[surface]\nenable=1\n", kRefused},
        {"interval outside [surface]", "[system]\nintervalSeconds=600\n[surface]\nenable=1\n", kRefused},
        {"two [surface] sections", "[surface]\nenable=1\nintervalSeconds=600\n[surface]\nintervalSeconds=60\n",
         "Duplicate surface intervalSeconds"},
        {"two headers, one interval", "[surface]\nenable=1\nintervalSeconds=600\n[surface]\n", kRefused},
        {"blank value", "[surface]\nenable=1\nintervalSeconds= \t ; none\n", "Empty surface intervalSeconds"},
        {"no value", "[surface]\nenable=1\nintervalSeconds=\n", "Empty surface intervalSeconds"},
        {"empty file", "", kRefused},
        // The enable under a header without "]" belongs to [surface].
        {"a header without its bracket", "[surface]\nenable=1\nintervalSeconds=600\n[instrument0\nenable=0\n",
         kRefused},
        // Neither line is a [surface] header.
        {"a byte order mark before the header", "\xEF\xBB\xBF[surface]\r\nenable=1\r\nintervalSeconds=600\r\n",
         kRefused},
        {"blanks inside the brackets", "[ Surface ]\r\nenable=1\r\nintervalSeconds=600\r\n", kRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(errorOf([&] { replaceSurfaceInterval(c.in, 600); }), c.error);
    }
    EXPECT_EQ(errorOf([] { replaceSurfaceInterval(kSurfaceIni, 0); }), "Surface interval must be 1-86400 seconds");
    EXPECT_EQ(errorOf([] { replaceSurfaceInterval(kSurfaceIni, 86401); }), "Surface interval must be 1-86400 seconds");
}

TEST(SurfaceStop, ARunningLoggerIsStoppedAndAStoppedOneLeftAlone)
{
    devtest::ScriptedLink link([](char) { return std::string("\r\nSurface-logger: stopped, type <I> for start\r\n"); });
    link.status = "MEVO410 Surface logger SN1234\r\nSurface-logger: running, type <I> for stop\r\n";
    EXPECT_TRUE(stopped(stopSurface(link)));
    EXPECT_EQ(link.sent, "I");
    link.sent.clear();
    link.status = "MEVO410 Surface logger SN1234\r\nSurface-logger: stopped, type <I> for start\r\n";
    stopSurface(link);
    EXPECT_EQ(link.sent, "");
    link.status = "RTA370 Instrument logger SN1234\r\nHold I to wake instrument\r\n";
    EXPECT_EQ(errorOf([&] { stopSurface(link); }), "The connected unit no longer identifies as MEVO410");
}

class SurfaceFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim.start("logger_settings");
        logger = tree.addLogger({.model = "MEVO410", .serial = "1234", .tty = sim.device()});
        com = tree.comNumber(logger);
        ini = tree.disk(logger) / "config" / "system.ini";
        kvtest::writeFileBytes(ini, kSurfaceIni);
        ASSERT_TRUE(host.openPort(com));
        host.identify(Kind::SurfaceLogger, com, "MEVO410 Surface logger SN1234");
        platform::setPrompt(&prompt);
    }
    void TearDown() override
    {
        platform::setPrompt(previousPrompt);
        host.link.Close();
    }
    std::vector<fs::path> backups() const
    {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(ini.parent_path()))
            if (e.path().filename().string().rfind("system.ini.vyt-backup-", 0) == 0)
                found.push_back(e.path());
        return found;
    }

    kvsim::Simulator sim;
    kvsim::UsbTree tree;
    devtest::DeviceHost host;
    devtest::PumpingClock clock{host, 20};
    platform::ScriptedPrompt prompt;
    platform::Prompt* previousPrompt = &platform::prompt();  // put back at the end
    int logger = 0;
    int com = 0;
    fs::path ini;
};

TEST_F(SurfaceFlow, TheLoggerIsStoppedTheFileRewrittenAppliedAndABackupKept)
{
    prompt.push(ini.string());
    prompt.push("ok");
    SettingsLink link;
    settingsSurfaceInterval(link, 3600);
    EXPECT_EQ(kvtest::readFileBytes(ini), with3600(kSurfaceIni));
    const auto saved = backups();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(kvtest::readFileBytes(saved[0]), kSurfaceIni);
    EXPECT_EQ(sim.get("applied"), "1");
    EXPECT_EQ(sim.received(), "IFYU");  // never an interval key
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].caption, "MEVO OV - Interval");
    EXPECT_EQ(prompt.messages[0].text, "Surface interval applied and disk value verified. Logger remains "
                                       "stopped.\nOriginal configuration saved as:\n" + saved[0].string());
}

// A line far longer than any the logger writes is only text to pass over,
// also once the logger has been stopped and its disk refreshed.
TEST_F(SurfaceFlow, AFileWithAVeryLongLineIsRewrittenLikeAnyOther)
{
    const std::string longLine = "comment=" + std::string(1 << 20, 'x') + "\r\n";
    kvtest::writeFileBytes(ini, longLine + kSurfaceIni);
    prompt.push(ini.string());
    prompt.push("ok");
    SettingsLink link;
    settingsSurfaceInterval(link, 3600);
    EXPECT_EQ(kvtest::readFileBytes(ini), longLine + with3600(kSurfaceIni));
    EXPECT_EQ(sim.received(), "IFYU");
}

TEST_F(SurfaceFlow, ARefusedOrForeignFileOrACancelWritesNothing)
{
    // Cancelled: the logger was stopped and refreshed, nothing else.
    prompt.push("cancel");
    SettingsLink link;
    settingsSurfaceInterval(link, 3600);
    EXPECT_EQ(sim.received(), "IFY");
    EXPECT_TRUE(backups().empty());

    // A system.ini that is not on this logger's disk.
    kvtest::TempDir elsewhere("surface");
    fs::create_directories(elsewhere / "config");
    kvtest::writeFileBytes(elsewhere / "config/system.ini", kSurfaceIni);
    prompt.push((elsewhere / "config/system.ini").string());
    EXPECT_EQ(errorOf([&] { settingsSurfaceInterval(link, 3600); }),
              "The chosen system.ini is not in the config folder of the MEVO410 disk on COM" + std::to_string(com) +
                  ". Nothing was written.");
    EXPECT_EQ(kvtest::readFileBytes(elsewhere / "config/system.ini"), kSurfaceIni);

    // A file of another name.
    prompt.push(ini.string() + ".bak");
    EXPECT_EQ(errorOf([&] { settingsSurfaceInterval(link, 3600); }), "Select the connected logger's config/system.ini");

    // An instrument logger's configuration.
    const std::string instrument = "[instrument0]\r\nenable=1\r\n[surface]\r\nenable=1\r\nintervalSeconds=600\r\n";
    kvtest::writeFileBytes(ini, instrument);
    prompt.push(ini.string());
    EXPECT_EQ(errorOf([&] { settingsSurfaceInterval(link, 3600); }), kRefused);
    EXPECT_EQ(kvtest::readFileBytes(ini), instrument);
    EXPECT_TRUE(backups().empty());
    EXPECT_EQ(sim.get("applied"), "0");
}

TEST_F(SurfaceFlow, AFileHeldByAnotherWriterKeepsItsBytesAndTheMessageNamesTheBackup)
{
    const int held = ::open(ini.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    prompt.push(ini.string());
    SettingsLink link;
    const std::string error = errorOf([&] { settingsSurfaceInterval(link, 3600); });
    ::close(held);
    const auto saved = backups();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(error, "Cannot write " + ini.string() + "\nThe file holds its original bytes (verified)." +
                         "\nOriginal configuration retained at: " + saved[0].string());
    EXPECT_EQ(kvtest::readFileBytes(ini), kSurfaceIni);
    EXPECT_EQ(kvtest::readFileBytes(saved[0]), kSurfaceIni);
    EXPECT_EQ(sim.get("applied"), "0");
    EXPECT_EQ(sim.received(), "IFY");
}
