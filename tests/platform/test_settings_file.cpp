#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/settings.h"
#include "support/temp_dir.h"

using platform::Registry;
using platform::ValueKind;

namespace {

std::filesystem::path configDir() { return std::getenv("XDG_CONFIG_HOME"); }

} // namespace

// Settings another run left on disk: each value keeps the kind it was written
// with, names match in any letter case, and values directly under Software\QRX
// live in their own file.
TEST(RegistryFile, ValuesReadFromDiskKeepTheirKind)
{
    std::filesystem::create_directories(configDir() / "QRX");
    kvtest::writeFileBytes(configDir() / "QRX" / "RaVezed.conf",
                           "[\"Colors\"]\n"
                           "\"MultigraphSigT\"=dword:ffffff9c\n"
                           "\"Title\"=\"Tr\xC3\xB8ndelag \\\"x\\\" \\\\ y\"\n"
                           "\"Lat\"=hex:00,00,00,00,00,c0,4d,40\n"
                           "\n"
                           "[\"Colors/Sub\"]\n"
                           "\"Deep\"=dword:00000001\n");
    kvtest::writeFileBytes(configDir() / "QRX.conf", "\"InstallPath\"=\"/opt/kv\"\n");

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
    kvtest::writeFileBytes(configDir() / "QRX" / "RaVezed.conf", top + "\n" + group);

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
