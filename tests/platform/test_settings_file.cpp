#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/prompt.h"
#include "platform/settings.h"
#include "support/temp_dir.h"

using platform::Registry;
using platform::ValueKind;

namespace {

std::filesystem::path configDir() { return std::getenv("XDG_CONFIG_HOME"); }

// A settings file as another run of the program left it. The store keeps what
// it read in memory; with nothing of its own to write, a flush reads its files
// again, as a program does when it starts.
void leaveFile(const std::filesystem::path& path, const std::string& bytes)
{
    kvtest::writeFileBytes(path, bytes);
    Registry().flush();
}

} // namespace

// Settings another run left on disk: each value keeps the kind it was written
// with, names match in any letter case, and values directly under Software\QRX
// live in their own file.
TEST(RegistryFile, ValuesReadFromDiskKeepTheirKind)
{
    std::filesystem::create_directories(configDir() / "QRX");
    leaveFile(configDir() / "QRX" / "RaVezed.conf",
              "[\"Colors\"]\n"
              "\"MultigraphSigT\"=dword:ffffff9c\n"
              "\"Title\"=\"Tr\xC3\xB8ndelag \\\"x\\\" \\\\ y\"\n"
              "\"Lat\"=hex:00,00,00,00,00,c0,4d,40\n"
              "\n"
              "[\"Colors/Sub\"]\n"
              "\"Deep\"=dword:00000001\n");
    leaveFile(configDir() / "QRX.conf", "\"InstallPath\"=\"/opt/kv\"\n");

    Registry r;
    ASSERT_TRUE(r.openKey("\\SOFTWARE\\qrx\\RaVezed\\colors", false));
    EXPECT_EQ(r.valueKind("multigraphsigt"), ValueKind::Integer);
    EXPECT_EQ(r.readInteger("MultigraphSigt"), -100);
    EXPECT_EQ(r.readString("title"), "Tr\xC3\xB8ndelag \"x\" \\ y");
    EXPECT_FALSE(r.readString("MultigraphSigt").has_value());
    const auto lat = r.readBinary("LAT");
    ASSERT_TRUE(lat.has_value());
    double v;
    ASSERT_EQ(lat->size(), 8u);
    std::memcpy(&v, lat->data(), 8);
    EXPECT_EQ(v, 59.5);
    EXPECT_EQ(r.keyNames(), std::vector<std::string>{"Sub"});
    ASSERT_TRUE(r.openKey("SUB", false));
    EXPECT_EQ(r.readInteger("deep"), 1);

    Registry q;
    ASSERT_TRUE(q.openKey("\\Software\\QRX", false));
    EXPECT_EQ(q.readString("installpath"), "/opt/kv");
    EXPECT_FALSE(q.valueExists("MultigraphSigT"));
}

TEST(RegistryFile, WrittenValuesAreStoredWithTheirKind)
{
    {
        Registry w;
        ASSERT_TRUE(w.openKey("\\Software\\QRX\\RaVezed\\AlertParameters", true));
        w.writeInteger("Count", 12);
        w.writeString("Text", "12");
        w.writeFloat("Level", 0.5);
        w.writeBool("On", true);
    }
    const std::string text = kvtest::readFileBytes(configDir() / "QRX" / "RaVezed.conf");
    EXPECT_NE(text.find("[\"AlertParameters\"]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Count\"=dword:0000000c\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Text\"=\"12\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Level\"=hex:00,00,00,00,00,00,e0,3f\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"On\"=dword:00000001\n"), std::string::npos) << text;

    Registry r;
    ASSERT_TRUE(r.openKey("\\Software\\QRX\\RaVezed\\alertparameters", false));
    EXPECT_EQ(r.valueKind("count"), ValueKind::Integer);
    EXPECT_EQ(r.valueKind("text"), ValueKind::String);
    EXPECT_EQ(r.valueKind("level"), ValueKind::Binary);
    // A string that looks like a number is not an integer, and the other way round.
    EXPECT_FALSE(r.readInteger("Text").has_value());
    EXPECT_FALSE(r.readString("Count").has_value());
}

// Value names may hold any character, "/" and "%" included: they are read,
// found and written back exactly as they are, and never taken for a subkey.
TEST(RegistryFile, NamesWithSlashesKeepEveryByte)
{
    std::filesystem::create_directories(configDir() / "QRX");
    const std::string top = "\"/X\"=\"a\"\n\"/\"=\"b\"\n\"50%2F\"=dword:00000001\n";
    const std::string group = "[\"Colors\"]\n\"//Y\"=\"c\"\n\"a/b\"=\"d\"\n";
    leaveFile(configDir() / "QRX" / "RaVezed.conf", top + "\n" + group);

    {
        Registry r;
        ASSERT_TRUE(r.openKey("\\Software\\QRX\\RaVezed", false));
        EXPECT_EQ(r.readString("/X"), "a");
        EXPECT_EQ(r.readString("/"), "b");
        EXPECT_EQ(r.readInteger("50%2f"), 1);
        EXPECT_FALSE(r.valueExists("X"));
        EXPECT_EQ(r.keyNames(), std::vector<std::string>{"Colors"});
        ASSERT_TRUE(r.openKey("Colors", false));
        EXPECT_EQ(r.readString("//y"), "c");
        EXPECT_EQ(r.readString("A/B"), "d");
        EXPECT_TRUE(r.keyNames().empty());
        auto names = r.valueNames();
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"//Y", "a/b"}));
        // A name written through the store keeps its slash too.
        r.writeString("p/q", "e");
    }
    const std::string text = kvtest::readFileBytes(configDir() / "QRX" / "RaVezed.conf");
    for (const std::string line : {"\"/X\"=\"a\"\n", "\"/\"=\"b\"\n", "\"50%2F\"=dword:00000001\n",
                                   "[\"Colors\"]\n", "\"//Y\"=\"c\"\n", "\"a/b\"=\"d\"\n", "\"p/q\"=\"e\"\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    EXPECT_EQ(text.find("[\"Colors/"), std::string::npos) << text;
    EXPECT_EQ(text.find("\"X\""), std::string::npos) << text;
}

// In a settings file other than the user's store (here QRX.conf, the values
// directly under Software\QRX), lines the reader does not understand
// (comments, damaged lines, kinds of value it does not know) stay in their
// section when the file is written. (The user's store that holds such a line
// is kept aside instead: test_settings_aside.cpp.)
TEST(RegistryFile, LinesNotUnderstoodAreWrittenBackUnchanged)
{
    std::filesystem::create_directories(configDir() / "QRX");
    const std::vector<std::string> odd = {
        "; written by hand",
        "\"Ratio\"=qword:0000000000000010",
        "\"Broken\"=\"no closing quote",
        "\"Bytes\"=hex:00,zz,01",
        "Width=12",
        // Its CR LF is a line end, as every line end is: written back with LF.
        "; ended by CR LF",
    };
    std::string file = odd[0] + "\n[\"Comm\"]\n\"Port\"=dword:00000003\n";
    for (std::size_t i = 1; i < odd.size(); ++i)
        file += odd[i] + (i + 1 < odd.size() ? "\n" : "\r\n");
    file += "\n[\"Other\"]\n\"Speed\"=dword:00002580\n";
    leaveFile(configDir() / "QRX.conf", file);

    Registry w;
    ASSERT_TRUE(w.openKey("\\Software\\QRX\\Comm", false));
    // Only the values it understood are there.
    EXPECT_EQ(w.valueNames(), std::vector<std::string>{"Port"});
    EXPECT_FALSE(w.valueExists("Ratio"));
    w.writeInteger("Port", 4);
    ASSERT_TRUE(w.flush());

    const std::string text = kvtest::readFileBytes(configDir() / "QRX.conf");
    EXPECT_NE(text.find("\"Port\"=dword:00000004\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Speed\"=dword:00002580\n"), std::string::npos) << text;
    // Each kept line is there once, whole, and in its own section.
    const std::size_t comm = text.find("[\"Comm\"]");
    const std::size_t other = text.find("[\"Other\"]");
    ASSERT_NE(comm, std::string::npos) << text;
    ASSERT_NE(other, std::string::npos) << text;
    EXPECT_LT(text.find(odd[0] + "\n"), comm) << text;
    for (std::size_t i = 1; i < odd.size(); ++i) {
        const std::size_t at = text.find("\n" + odd[i] + "\n");
        ASSERT_NE(at, std::string::npos) << odd[i] << "\n" << text;
        EXPECT_GT(at, comm) << odd[i];
        EXPECT_LT(at, other) << odd[i];
        EXPECT_EQ(text.find(odd[i], at + 1 + odd[i].size()), std::string::npos) << odd[i];
    }
    // Their order is kept as well.
    EXPECT_LT(text.find(odd[1]), text.find(odd[4])) << text;

    // Deleting the key takes its lines with it.
    ASSERT_TRUE(w.deleteKey("\\Software\\QRX\\Comm"));
    ASSERT_TRUE(w.flush());
    const std::string after = kvtest::readFileBytes(configDir() / "QRX.conf");
    EXPECT_EQ(after.find("Ratio"), std::string::npos) << after;
    EXPECT_NE(after.find(odd[0]), std::string::npos) << after;
}

// A file in the store's own layout (again QRX.conf), with lines the reader
// does not understand: each stays where it was, directly before the value that
// followed it (or at its section's end), however often the file is written,
// and only the lines of the values that change do. A blank line at the
// start of the file is one of those lines too.
TEST(RegistryFile, LinesNotUnderstoodKeepTheirPlaceAcrossWrites)
{
    std::filesystem::create_directories(configDir() / "QRX");
    const std::string conf = (configDir() / "QRX.conf").string();
    const std::string top = "\n"
                            "; written by hand\n"
                            "\n";
    const std::string port = "\"Port\"=dword:00000003\n";
    // A kept line's CR LF is its line end: the file written has LF.
    const std::string restLeft = "Width=12\n"
                                 "\"Speed\"=dword:00002580\n"
                                 "; end of Comm\r\n"
                                 "\n"
                                 "\n"
                                 "[\"Other\"]\n"
                                 "\"Name\"=\"x\"\n"
                                 "\n";
    const std::string rest = "Width=12\n"
                             "\"Speed\"=dword:00002580\n"
                             "; end of Comm\n"
                             "\n"
                             "\n"
                             "[\"Other\"]\n"
                             "\"Name\"=\"x\"\n"
                             "\n";
    const std::string head = "[\"Comm\"]\n";
    const std::string note = "; the port below\n";
    leaveFile(conf, top + head + note + port + restLeft);

    Registry w;
    ASSERT_TRUE(w.openKey("\\Software\\QRX\\Comm", false));
    EXPECT_EQ(w.valueNames(), (std::vector<std::string>{"Port", "Speed"}));
    w.writeInteger("Port", 4);
    ASSERT_TRUE(w.flush());
    const std::string port4 = "\"Port\"=dword:00000004\n";
    EXPECT_EQ(kvtest::readFileBytes(conf), top + head + note + port4 + rest);

    // A new value takes its place among the others; the lines stay with theirs.
    w.writeString("Parity", "n");
    ASSERT_TRUE(w.flush());
    const std::string parity = "\"Parity\"=\"n\"\n";
    EXPECT_EQ(kvtest::readFileBytes(conf), top + head + parity + note + port4 + rest);
    w.writeInteger("Port", 5);
    ASSERT_TRUE(w.flush());
    EXPECT_EQ(kvtest::readFileBytes(conf), top + head + parity + note + "\"Port\"=dword:00000005\n" + rest);

    // A line whose value goes keeps the value's place.
    ASSERT_TRUE(w.deleteValue("Port"));
    ASSERT_TRUE(w.flush());
    EXPECT_EQ(kvtest::readFileBytes(conf), top + head + parity + note + rest);
    EXPECT_EQ(w.valueNames(), (std::vector<std::string>{"Parity", "Speed"}));

    // Another program writes the file meanwhile; deleting the key still takes
    // every line of it.
    kvtest::writeFileBytes(conf, kvtest::readFileBytes(conf) + "[\"Third\"]\n\"Q\"=dword:00000001\n\n");
    ASSERT_TRUE(w.deleteKey("\\Software\\QRX\\Comm"));
    ASSERT_TRUE(w.flush());
    EXPECT_EQ(kvtest::readFileBytes(conf),
              top + "[\"Other\"]\n\"Name\"=\"x\"\n\n[\"Third\"]\n\"Q\"=dword:00000001\n\n");
}

// A settings file that cannot be written (here its folder is a plain file) is
// reported once, with the reason; the value lives on in memory, and the file
// is written once the folder is back.
TEST(RegistryFile, ASettingsFileThatCannotBeWrittenIsReportedOnce)
{
    auto& prompt = dynamic_cast<platform::ScriptedPrompt&>(platform::prompt());
    prompt.clear();
    prompt.messages.clear();
    prompt.lenient = true;
    const auto folder = configDir() / "QRX";
    std::filesystem::remove_all(folder);
    kvtest::writeFileBytes(folder, "not a folder");

    Registry w;
    ASSERT_TRUE(w.openKey("\\Software\\QRX\\RaVezed\\Comm", true));
    w.writeInteger("Port", 7);
    EXPECT_FALSE(w.flush());
    ASSERT_EQ(prompt.messages.size(), 1u);
    const std::string& text = prompt.messages[0].text;
    EXPECT_EQ(prompt.messages[0].icon, platform::Icon::Error);
    EXPECT_NE(text.find("The settings could not be saved in " + (folder / "RaVezed.conf").string()),
              std::string::npos) << text;
    EXPECT_NE(text.find("Not a directory"), std::string::npos) << text;
    EXPECT_EQ(w.readInteger("Port"), 7);

    // Told once only.
    w.writeInteger("Port", 8);
    EXPECT_FALSE(w.flush());
    EXPECT_EQ(prompt.messages.size(), 1u);

    // The folder back: the value reaches the file, and a later failure is told again.
    std::filesystem::remove(folder);
    EXPECT_TRUE(w.flush());
    EXPECT_NE(kvtest::readFileBytes(folder / "RaVezed.conf").find("\"Port\"=dword:00000008"), std::string::npos);
    std::filesystem::remove_all(folder);
    kvtest::writeFileBytes(folder, "not a folder");
    w.writeInteger("Port", 9);
    EXPECT_FALSE(w.flush());
    EXPECT_EQ(prompt.messages.size(), 2u);

    std::filesystem::remove(folder);
    EXPECT_TRUE(w.flush());
    prompt.lenient = false;
}
