// The user's settings store (RaVezed.conf) through a start and an exit, in
// every form its line ends can take: read in full (blanks that an editor put
// at the lines' ends included), its values are the same in every form and the
// exit writes them back; not read in full (a line the reader does not
// understand, text that is not UTF-8, a read error), it is never written
// over: it is kept under a backup name, the user is told once with both
// names, a fresh store with the values that could be read takes its place,
// the program runs on those and the defaults of the others, and the exit
// writes its changes over the fresh store beside the kept copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/prompt.h"
#include "platform/registry_ini.h"
#include "platform/settings.h"
#include "support/line_ends.h"
#include "support/stick.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using platform::Registry;

namespace {

fs::path folder() { return fs::path(std::getenv("XDG_CONFIG_HOME")) / "QRX"; }
fs::path store() { return folder() / "RaVezed.conf"; }

platform::ScriptedPrompt& scripted()
{
    auto& p = dynamic_cast<platform::ScriptedPrompt&>(platform::prompt());
    p.lenient = true;  // the messages are looked at, not answered
    return p;
}

// The program starts on the store `bytes` (whatever started before it has
// gone: a store the program read before is not taken for this one).
void startOn(const std::string& bytes)
{
    std::error_code ec;
    fs::remove_all(folder(), ec);
    Registry().flush();
    fs::create_directories(folder());
    kvtest::writeFileBytes(store(), bytes);
    Registry().flush();
}

// The exit: the program writes its port back.
void exitWritingPort(int32_t port)
{
    platform::RegistryIniFile st("Software\\QRX\\RaVezed");
    st.WriteInteger("Comm", "Port", port);
    st.flush();
}

// The files of the store's folder other than the store, by name.
std::vector<std::string> otherFiles()
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder()))
        if (e.path().filename() != "RaVezed.conf")
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A store as the program writes it, its values in the writer's order, with
// the port given and every line ended by `eol`.
std::string storeText(const std::string& eol, int port)
{
    char portLine[32];
    std::snprintf(portLine, sizeof portLine, "\"Port\"=dword:%08x", port);
    const std::string lines[] = {"[\"Comm\"]",
                                 "\"IP\"=\"10.0.0.7\"",
                                 "\"Parity\"=\"n\"",
                                 portLine,
                                 "\"Username\"=\"Tr\xC3\xB8ndelag \\\"x\\\" \\\\ y\"",
                                 "",
                                 "[\"Options\"]",
                                 "\"CalcSal\"=\"33.5\"",
                                 "\"Lat\"=hex:00,00,00,00,00,c0,4d,40",
                                 ""};
    std::string text;
    for (const std::string& line : lines)
        text += line + eol;
    return text;
}

const std::string kStore = storeText("\r\n", 3);

// The same store after an exit that wrote port 4: LF line ends.
const std::string kStoreWritten = storeText("\n", 4);

// The same store as the program writes it, before the exit.
const std::string kStoreAsWritten = storeText("\n", 3);

// A fresh store after an exit that wrote port 4.
const std::string kFreshWritten = "[\"Comm\"]\n\"Port\"=dword:00000004\n\n";

// The text with blanks after every line, as an editor that pads lines leaves
// it: spaces, a tab, or both.
std::string padded(const std::string& crlfText)
{
    std::string out;
    int n = 0;
    for (const std::string& line : platform::splitLines(crlfText))
        out += line + (++n % 3 == 0 ? "\t" : n % 3 == 1 ? "   " : " \t ") + "\r\n";
    return out;
}

// The values of kStore, as the program reads them.
void expectStoreValues()
{
    platform::RegistryIniFile st("Software\\QRX\\RaVezed");
    EXPECT_EQ(st.ReadInteger("Comm", "Port", 1), 3);
    EXPECT_EQ(st.ReadString("Comm", "IP", "10.0.0.1"), "10.0.0.7");
    EXPECT_EQ(st.ReadString("Comm", "Parity", "e"), "n");
    EXPECT_EQ(st.ReadString("Comm", "Username", ""), "Tr\xC3\xB8ndelag \"x\" \\ y");
    EXPECT_EQ(st.ReadString("Options", "CalcSal", "35"), "33.5");
    Registry r;
    ASSERT_TRUE(r.openKeyReadOnly("\\Software\\QRX\\RaVezed\\Options"));
    const auto lat = r.readBinary("Lat");
    ASSERT_TRUE(lat.has_value());
    ASSERT_EQ(lat->size(), 8u);
    double v = 0;
    std::memcpy(&v, lat->data(), 8);
    EXPECT_EQ(v, 59.5);
}

} // namespace

// Every form of a whole store reads to the values its CR LF form holds (the
// text values included) and is written back at exit; so does every form of
// it with blanks at its lines' ends, which are no part of a value. Nothing is
// kept aside and nothing is said.
TEST(SettingsStoreLineEnds, EveryFormReadsAndIsWrittenBackWhole)
{
    auto& prompt = scripted();
    for (const std::string& text : {kStore, padded(kStore)})
        for (const auto& form : kvtest::lineEndForms(text)) {
            SCOPED_TRACE(form.name + (text == kStore ? "" : ", padded"));
            prompt.messages.clear();
            startOn(form.text);
            expectStoreValues();
            exitWritingPort(4);
            EXPECT_EQ(kvtest::readFileBytes(store()), kStoreWritten);
            EXPECT_TRUE(otherFiles().empty());
            EXPECT_TRUE(prompt.messages.empty()) << prompt.messages[0].text;
        }
}

// A store with a line the reader does not understand, in every form: the
// file is kept whole under its backup name, the user is told once with both
// names, a fresh store with every value that could be read takes its place
// at once, the program runs on those values, and the exit writes its change
// over the fresh store without touching the kept copy. A second start finds
// the fresh store.
TEST(SettingsStoreLineEnds, EveryFormOfAStoreNotReadInFullIsKeptAside)
{
    auto& prompt = scripted();
    const std::string withComment = "; the port of the probe\r\n" + kStore;
    for (const auto& form : kvtest::lineEndForms(withComment)) {
        SCOPED_TRACE(form.name);
        prompt.messages.clear();
        startOn(form.text);
        const fs::path kept = folder() / "RaVezed.~conf";
        ASSERT_EQ(prompt.messages.size(), 1u);
        const std::string& text = prompt.messages[0].text;
        EXPECT_EQ(prompt.messages[0].icon, platform::Icon::Warning);
        EXPECT_NE(text.find(store().string() + " could not be read in full (line 1 is not understood)"),
                  std::string::npos) << text;
        EXPECT_NE(text.find("kept as " + kept.string()), std::string::npos) << text;
        EXPECT_NE(text.find("the settings that could be read from it are used"), std::string::npos) << text;
        EXPECT_EQ(kvtest::readFileBytes(kept), form.text);
        EXPECT_EQ(kvtest::readFileBytes(store()), kStoreAsWritten);
        expectStoreValues();
        exitWritingPort(4);
        EXPECT_EQ(kvtest::readFileBytes(store()), kStoreWritten);
        EXPECT_EQ(kvtest::readFileBytes(kept), form.text);
        EXPECT_EQ(otherFiles(), std::vector<std::string>{"RaVezed.~conf"});

        // The next start reads the fresh store and says nothing.
        kvtest::writeFileBytes(store(), kvtest::readFileBytes(store()) + "[\"Next\"]\n\"Run\"=dword:00000002\n\n");
        Registry().flush();
        EXPECT_EQ(platform::RegistryIniFile("Software\\QRX\\RaVezed").ReadInteger("Next", "Run", 0), 2);
        EXPECT_EQ(platform::RegistryIniFile("Software\\QRX\\RaVezed").ReadInteger("Comm", "Port", 1), 4);
        EXPECT_EQ(prompt.messages.size(), 1u);
        EXPECT_EQ(otherFiles(), std::vector<std::string>{"RaVezed.~conf"});
    }
}

// What makes a store not read in full: a damaged value, a kind of value the
// reader does not know, a damaged section line (the values below it belong to
// no known section), text that is not UTF-8, and a read error (a folder in
// the store's place). Each is kept whole and named with its reason; the
// values that could be read are used and make the fresh store, the line that
// could not be read takes its default.
TEST(SettingsStoreNotReadInFull, EachKindIsKeptWholeAndNamed)
{
    auto& prompt = scripted();
    struct Case {
        const char* what;
        std::string bytes;
        std::string reason;
        int32_t port;          // Comm/Port as read (default 1)
        const char* notRead;   // a value of Comm that is not there
        std::string fresh;     // the store that takes its place
        std::string afterExit; // the store after an exit that wrote port 4
    };
    const std::string port3 = "[\"Comm\"]\n\"Port\"=dword:00000003\n\n";
    const std::vector<Case> cases = {
        {"damaged value", "[\"Comm\"]\n\"Port\"=dword:zz\n\"Baud\"=dword:00002580\n\n", "line 2 is not understood", 1,
         "Port", "[\"Comm\"]\n\"Baud\"=dword:00002580\n\n",
         "[\"Comm\"]\n\"Baud\"=dword:00002580\n\"Port\"=dword:00000004\n\n"},
        {"unknown kind", "[\"Comm\"]\n\"Port\"=dword:00000003\n\"Big\"=qword:0000000000000010\n\n",
         "line 3 is not understood", 3, "Big", port3, kFreshWritten},
        {"damaged section", "[\"Comm\"]\n\"Port\"=dword:00000003\n\n[\"Options\"\n\"CalcSal\"=\"33\"\n\n",
         "line 4 is not understood", 3, "CalcSal", port3, kFreshWritten},
        {"not UTF-8", "[\"Comm\"]\n\"Port\"=dword:00000003\n\"Username\"=\"Tr\xF8ndelag\"\n\n", "it is not UTF-8 text", 3,
         "Username", port3, kFreshWritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompt.messages.clear();
        startOn(c.bytes);
        ASSERT_EQ(prompt.messages.size(), 1u);
        EXPECT_NE(prompt.messages[0].text.find("(" + c.reason + ")"), std::string::npos) << prompt.messages[0].text;
        EXPECT_EQ(kvtest::readFileBytes(folder() / "RaVezed.~conf"), c.bytes);
        EXPECT_EQ(kvtest::readFileBytes(store()), c.fresh);
        platform::RegistryIniFile st("Software\\QRX\\RaVezed");
        EXPECT_EQ(st.ReadInteger("Comm", "Port", 1), c.port);
        EXPECT_FALSE(st.ValueExists("Comm", c.notRead));
        EXPECT_FALSE(st.ValueExists("Options", "CalcSal"));
        exitWritingPort(4);
        EXPECT_EQ(kvtest::readFileBytes(store()), c.afterExit);
        EXPECT_EQ(kvtest::readFileBytes(folder() / "RaVezed.~conf"), c.bytes);
    }

    SCOPED_TRACE("a folder in the store's place");
    prompt.messages.clear();
    std::error_code ec;
    fs::remove_all(folder(), ec);
    Registry().flush();
    fs::create_directories(store());
    kvtest::writeFileBytes(store() / "inside", "kept");
    Registry().flush();
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_NE(prompt.messages[0].text.find("(Is a directory)"), std::string::npos) << prompt.messages[0].text;
    EXPECT_NE(prompt.messages[0].text.find("the default settings are used"), std::string::npos)
        << prompt.messages[0].text;
    EXPECT_EQ(kvtest::readFileBytes(folder() / "RaVezed.~conf" / "inside"), "kept");
    exitWritingPort(4);
    EXPECT_EQ(kvtest::readFileBytes(store()), kFreshWritten);
    EXPECT_EQ(prompt.messages.size(), 1u);
}

// The backup names are those of the program's other backups: RaVezed.~conf,
// then RaVezed.~conf~1 and on. One that exists is never written over; when
// every one is taken, the store is left as it is and never written (its
// values that can be read are used), and the user is told, once, and then
// that the settings could not be saved.
TEST(SettingsStoreNotReadInFull, BackupNamesAreNeverWrittenOver)
{
    auto& prompt = scripted();
    const std::string damaged = "[\"Comm\"]\n\"Baud\"=dword:00004b00\n\"Port\"=dword:zz\n\n";
    prompt.messages.clear();
    startOn(damaged);
    kvtest::writeFileBytes(store(), "; another damaged store\n");
    kvtest::writeFileBytes(folder() / "RaVezed.~conf~1", "an older backup");
    Registry().flush();
    ASSERT_EQ(prompt.messages.size(), 2u);
    EXPECT_NE(prompt.messages[1].text.find("kept as " + (folder() / "RaVezed.~conf~2").string()), std::string::npos)
        << prompt.messages[1].text;
    EXPECT_EQ(kvtest::readFileBytes(folder() / "RaVezed.~conf"), damaged);
    EXPECT_EQ(kvtest::readFileBytes(folder() / "RaVezed.~conf~1"), "an older backup");
    EXPECT_EQ(kvtest::readFileBytes(folder() / "RaVezed.~conf~2"), "; another damaged store\n");

    // Every name taken.
    prompt.messages.clear();
    std::error_code ec;
    fs::remove_all(folder(), ec);
    Registry().flush();
    fs::create_directories(folder());
    kvtest::writeFileBytes(folder() / "RaVezed.~conf", "0");
    for (int n = 1; n <= 99; ++n)
        kvtest::writeFileBytes(folder() / ("RaVezed.~conf~" + std::to_string(n)), std::to_string(n));
    kvtest::writeFileBytes(store(), damaged);
    Registry().flush();
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_NE(prompt.messages[0].text.find("could not be kept aside"), std::string::npos) << prompt.messages[0].text;
    EXPECT_NE(prompt.messages[0].text.find("left as it was"), std::string::npos) << prompt.messages[0].text;
    EXPECT_EQ(platform::RegistryIniFile("Software\\QRX\\RaVezed").ReadInteger("Comm", "Port", 1), 1);
    EXPECT_EQ(platform::RegistryIniFile("Software\\QRX\\RaVezed").ReadInteger("Comm", "Baud", 9600), 19200);
    exitWritingPort(4);
    exitWritingPort(5);
    EXPECT_EQ(kvtest::readFileBytes(store()), damaged);
    EXPECT_EQ(kvtest::readFileBytes(folder() / "RaVezed.~conf~99"), "99");
    ASSERT_EQ(prompt.messages.size(), 2u);
    EXPECT_NE(prompt.messages[1].text.find("The settings could not be saved in " + store().string()), std::string::npos)
        << prompt.messages[1].text;

    // Put right by hand, the store is read again, and what was written
    // meanwhile reaches it.
    kvtest::writeFileBytes(store(), "[\"Comm\"]\n\"Port\"=dword:00000007\n\"Baud\"=dword:00002580\n\n");
    Registry().flush();
    platform::RegistryIniFile st("Software\\QRX\\RaVezed");
    EXPECT_EQ(st.ReadInteger("Comm", "Baud", 0), 9600);
    EXPECT_EQ(st.ReadInteger("Comm", "Port", 1), 5);
    EXPECT_EQ(kvtest::readFileBytes(store()), "[\"Comm\"]\n\"Baud\"=dword:00002580\n\"Port\"=dword:00000005\n\n");
    EXPECT_EQ(prompt.messages.size(), 2u);
}

// On a file system that can neither rename without replacing nor make a hard
// link (a FAT stick holding the settings folder), a store not read in full is
// still kept whole under its backup name and a fresh store takes its place.
TEST(SettingsStoreNotReadInFull, IsKeptAsideWithoutHardLinks)
{
    auto& prompt = scripted();
    const std::string damaged = "[\"Comm\"]\n\"Baud\"=dword:00004b00\n\"Port\"=dword:zz\n\n";
    prompt.messages.clear();
    std::vector<std::pair<long, int>> refused = {{__NR_renameat2, EINVAL}, {__NR_linkat, EPERM}};
#ifdef __NR_link
    refused.emplace_back(__NR_link, EPERM);
#endif
    ASSERT_TRUE(kvtest::WithCallsRefused(refused, [&] { startOn(damaged); }));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_NE(prompt.messages[0].text.find("kept as " + (folder() / "RaVezed.~conf").string()), std::string::npos)
        << prompt.messages[0].text;
    EXPECT_EQ(kvtest::readFileBytes(folder() / "RaVezed.~conf"), damaged);
    EXPECT_EQ(kvtest::readFileBytes(store()), "[\"Comm\"]\n\"Baud\"=dword:00004b00\n\n");
}
