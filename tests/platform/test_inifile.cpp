#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/inifile.h"
#include "support/exfat_stick.h"
#include "support/temp_dir.h"
#include "support/wait.h"

using platform::IniFile;
using kvtest::readFileBytes;
using kvtest::writeFileBytes;

// A set's settings file as another program left it: a comment, blanks around
// "=", a line with a bare LF, a Windows-1252 degree sign, an unknown section
// and a last line without a line end.
static const std::string kOriginal =
    "; written by hand\r\n"
    "[Optional]\r\n"
    "Heading = Temp \xB0" "C\r\n"
    "ShortHeading=T\n"
    "\r\n"
    "[Other]\r\n"
    "keep=  me  \r\n"
    "[optional2]\r\n"
    "IsOx=1";

TEST(IniFile, RewritingKeepsEveryUntouchedByte)
{
    kvtest::TempDir dir;
    const auto path = dir / "CAST1.INI";
    writeFileBytes(path, kOriginal);

    IniFile ini(path.string());
    ASSERT_TRUE(ini.Loaded());
    EXPECT_EQ(ini.ReadString("OPTIONAL", "heading", "?"), "Temp \xC2\xB0" "C");
    EXPECT_EQ(ini.ReadString("Other", "KEEP", "?"), "me");
    EXPECT_TRUE(ini.ReadBool("Optional2", "isox", false));

    ini.WriteString("optional", "SHORTHEADING", "Tmp");  // existing key, other spelling
    ini.WriteString("Optional", "Unit", "\xC2\xB5g/l");   // new key in an existing section
    ini.WriteBool("Optional2", "IsOx", false);            // last line without a line end
    ini.WriteString("Optional2", "Heading", "PAR");
    ini.WriteInteger("New", "Count", -5);                 // new section at the end
    ASSERT_TRUE(ini.UpdateFile());

    // The bare LF after ShortHeading and the CR of the blank line's CR LF
    // read as one line end (LF CR), as every reader of outside text reads
    // them; the blank line keeps the LF that is left. The new key comes after
    // that line end, every byte in its place.
    EXPECT_EQ(readFileBytes(path),
              "; written by hand\r\n"
              "[Optional]\r\n"
              "Heading = Temp \xB0" "C\r\n"
              "ShortHeading=Tmp\n\r"
              "Unit=\xB5g/l\r\n"
              "\n"
              "[Other]\r\n"
              "keep=  me  \r\n"
              "[optional2]\r\n"
              "IsOx=0\r\n"
              "Heading=PAR\r\n"
              "\r\n"
              "[New]\r\n"
              "Count=-5\r\n");

    IniFile again(path.string());
    EXPECT_EQ(again.ReadString("optional", "unit", ""), "\xC2\xB5g/l");
    EXPECT_EQ(again.ReadSections(), (std::vector<std::string>{"Optional", "Other", "optional2", "New"}));
    EXPECT_EQ(again.ReadSection("OPTIONAL"),
              (std::vector<std::string>{"Heading", "ShortHeading", "Unit"}));
}

// A file a Windows editor saved starts with a UTF-8 byte order mark: its first
// section reads as any other. A rewrite leaves the mark out (the file is
// Windows-1252, which the mark would mislabel, and a reader that does not skip
// it would lose the first section), every other byte in its place; a file
// not rewritten keeps it. A text that itself begins with the bytes of a mark
// (the file had two) gets one in front, so that they still read as text.
TEST(IniFile, AByteOrderMarkInFrontIsNoPartOfTheFirstSection)
{
    kvtest::TempDir dir;
    const auto path = dir / "CAST1.INI";
    const std::string mark = "\xEF\xBB\xBF";
    writeFileBytes(path, mark + "[Optional]\r\nIsOx=0\r\n[Optional2]\r\nIsOx=1\r\n");
    {
        IniFile ini(path.string());
        EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Optional", "Optional2"}));
        EXPECT_FALSE(ini.ReadBool("Optional", "IsOx", true));
        ASSERT_TRUE(ini.UpdateFile());
        EXPECT_EQ(readFileBytes(path), mark + "[Optional]\r\nIsOx=0\r\n[Optional2]\r\nIsOx=1\r\n");
        ini.WriteString("Optional", "Heading", "PAR");
        ASSERT_TRUE(ini.UpdateFile());
    }
    EXPECT_EQ(readFileBytes(path), "[Optional]\r\nIsOx=0\r\nHeading=PAR\r\n[Optional2]\r\nIsOx=1\r\n");

    writeFileBytes(path, mark + mark + "[Optional]\r\nIsOx=0\r\n");
    {
        IniFile ini(path.string());
        EXPECT_TRUE(ini.ReadSections().empty());
        ini.WriteBool("Optional2", "IsOx", true);
        ASSERT_TRUE(ini.UpdateFile());
    }
    EXPECT_EQ(readFileBytes(path), mark + mark + "[Optional]\r\nIsOx=0\r\n\r\n[Optional2]\r\nIsOx=1\r\n");
    EXPECT_EQ(IniFile(path.string()).ReadSections(), std::vector<std::string>{"Optional2"});
}

TEST(IniFile, NewFileHasCrLfLinesAndUnchangedFileIsNotRewritten)
{
    kvtest::TempDir dir;
    const auto path = dir / "NEW.INI";
    {
        IniFile ini(path.string());
        EXPECT_TRUE(ini.Loaded());
        EXPECT_TRUE(ini.UpdateFile());  // nothing written, nothing created
        EXPECT_FALSE(std::filesystem::exists(path));
        ini.WriteBool("Optional", "IsOx", true);
        // A value never adds lines, whatever the user typed.
        ini.WriteString("Optional", "Heading", "a\r\nIsOx=0");
        ASSERT_TRUE(ini.UpdateFile());
    }
    EXPECT_EQ(readFileBytes(path), "[Optional]\r\nIsOx=1\r\nHeading=a  IsOx=0\r\n");
    IniFile ini(path.string());
    EXPECT_TRUE(ini.ReadBool("Optional", "IsOx", false));
    ini.DeleteKey("optional", "heading");
    ini.EraseSection("nothing");
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(readFileBytes(path), "[Optional]\r\nIsOx=1\r\n");
    ini.EraseSection("OPTIONAL");
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(readFileBytes(path), "");
    // No temporary file is left beside it.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

// A file edited by hand may name a key twice in its section: the first one
// is read, and deleting the key takes both, so that it is gone (the other
// section's key of that name stays).
TEST(IniFile, DeletingAKeyNamedTwiceTakesBoth)
{
    kvtest::TempDir dir;
    const auto path = dir / "CAST1.INI";
    writeFileBytes(path, "[Optional2]\r\nIsOx=1\r\nHeading=PAR\r\nisox=0\r\n[Other]\r\nIsOx=1\r\n");
    IniFile ini(path.string());
    EXPECT_TRUE(ini.ReadBool("Optional2", "IsOx", false));
    ini.DeleteKey("optional2", "ISOX");
    EXPECT_FALSE(ini.ValueExists("Optional2", "IsOx"));
    EXPECT_TRUE(ini.ReadBool("Other", "IsOx", false));
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(readFileBytes(path), "[Optional2]\r\nHeading=PAR\r\n[Other]\r\nIsOx=1\r\n");
}

TEST(IniFile, TypedReadsFallBackToTheDefault)
{
    kvtest::TempDir dir;
    const auto path = dir / "T.INI";
    writeFileBytes(path,
                   "[S]\r\nint= 12 \r\nhex=0x1F\r\ndollar=$10\r\nneg=-7\r\nword=abc\r\n"
                   "empty=\r\ndot=12.5\r\ncomma=12,5\r\ntwo=1.2.3\r\nexp=1.5E-5\r\nbig=99999999999\r\n"
                   "inf=inf\r\ntwosigns=--5\r\nhexminus=0x-05\r\ndollarminus=$-5\r\nplusminus=+-5\r\n"
                   "minusplus=-+5\r\nhexplus=0x+5\r\n");
    IniFile ini(path.string());
    struct Case {
        const char* key;
        int32_t integer;  // default -1
        double real;      // default -1
        bool boolean;     // default true
    };
    const Case cases[] = {
        {"int", 12, 12.0, true},      {"hex", 31, -1, true},     {"dollar", 16, -1, true},
        {"neg", -7, -7.0, true},      {"word", -1, -1, true},    {"empty", -1, -1, true},
        {"dot", -1, 12.5, true},      {"comma", -1, 12.5, true}, {"two", -1, -1, true},
        {"exp", -1, 1.5e-5, true},    {"big", -1, 99999999999.0, true},
        {"inf", -1, -1, true},        {"missing", -1, -1, true},
        // One sign only, in front of the prefix.
        {"twosigns", -1, -1, true},   {"hexminus", -1, -1, true}, {"dollarminus", -1, -1, true},
        {"plusminus", -1, -1, true},  {"minusplus", -1, -1, true}, {"hexplus", -1, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.ReadInteger("s", c.key, -1), c.integer);
        EXPECT_DOUBLE_EQ(ini.ReadFloat("s", c.key, -1), c.real);
        EXPECT_EQ(ini.ReadBool("s", c.key, true), c.boolean);
    }
    writeFileBytes(path, "[S]\r\nzero=0\r\none=1\r\n");
    IniFile bools(path.string());
    EXPECT_FALSE(bools.ReadBool("S", "zero", true));
    EXPECT_TRUE(bools.ReadBool("S", "one", false));
    EXPECT_FALSE(bools.ReadBool("S", "none", false));
}

TEST(IniFile, FailedWritesLeaveTheOldFile)
{
    kvtest::TempDir dir;
    // A folder that does not exist.
    IniFile lost((dir / "nowhere" / "X.INI").string());
    lost.WriteBool("Optional", "IsOx", true);
    EXPECT_FALSE(lost.UpdateFile());
    EXPECT_NE(lost.LastError().find("X.INI"), std::string::npos);

    // A name that cannot be read as a file is never replaced.
    const auto odd = dir / "ODD.INI";
    std::filesystem::create_directory(odd);
    IniFile unreadable(odd.string());
    EXPECT_FALSE(unreadable.Loaded());
    unreadable.WriteBool("Optional", "IsOx", true);
    EXPECT_FALSE(unreadable.UpdateFile());
    EXPECT_TRUE(std::filesystem::is_directory(odd));
}

// A set's .INI with both channels' settings.
static const std::string kChannels = "[Optional]\r\nHeading=Turbidity\r\nShortHeading=Turb\r\nUnit=FTU\r\n"
                                     "IsOx=0\r\n\r\n[Optional2]\r\nHeading=Oxygen sat.\r\nShortHeading=OS%\r\n"
                                     "Unit=%\r\nIsOx=1\r\n";

// Every key of kChannels is there, but the units, which are `unit1` and
// `unit2`.
static void expectChannels(const std::filesystem::path& path, const std::string& unit1, const std::string& unit2)
{
    const std::string bytes = readFileBytes(path);
    ASSERT_FALSE(bytes.empty());
    EXPECT_NE(bytes[0], '\0') << "the file begins with NUL bytes";
    IniFile ini(path.string());
    ASSERT_TRUE(ini.Loaded());
    EXPECT_EQ(ini.ReadString("Optional", "Heading", "?"), "Turbidity");
    EXPECT_EQ(ini.ReadString("Optional", "ShortHeading", "?"), "Turb");
    EXPECT_EQ(ini.ReadString("Optional", "Unit", "?"), unit1);
    EXPECT_EQ(ini.ReadString("Optional", "IsOx", "?"), "0");
    EXPECT_EQ(ini.ReadString("Optional2", "Heading", "?"), "Oxygen sat.");
    EXPECT_EQ(ini.ReadString("Optional2", "ShortHeading", "?"), "OS%");
    EXPECT_EQ(ini.ReadString("Optional2", "Unit", "?"), unit2);
    EXPECT_EQ(ini.ReadString("Optional2", "IsOx", "?"), "1");
}

// Two programs with one set's .INI open, each changing a key of its own:
// the one that saves last keeps what the other saved in the meantime.
TEST(IniFile, ASaveKeepsWhatAnotherProgramSavedSinceTheFileWasRead)
{
    kvtest::TempDir dir;
    const auto path = dir / "CAST1.INI";
    writeFileBytes(path, kChannels);
    IniFile first(path.string());
    IniFile second(path.string());
    second.WriteString("Optional2", "Unit", "mg/l");
    ASSERT_TRUE(second.UpdateFile());
    first.WriteString("Optional", "Unit", "NTU");
    first.DeleteKey("Optional", "ShortHeading");
    ASSERT_TRUE(first.UpdateFile());
    EXPECT_EQ(readFileBytes(path), "[Optional]\r\nHeading=Turbidity\r\nUnit=NTU\r\nIsOx=0\r\n\r\n[Optional2]\r\n"
                                   "Heading=Oxygen sat.\r\nShortHeading=OS%\r\nUnit=mg/l\r\nIsOx=1\r\n");
}

// Two processes saving the .INI of one set at once, round after round, each
// a key of its own channel: every other key stays, and each process's last
// value is there.
static void twoProcessesSaveAtOnce(const std::filesystem::path& path)
{
    writeFileBytes(path, kChannels);
    constexpr int Rounds = 60;
    pid_t saver[2];
    for (int k = 0; k < 2; ++k) {
        saver[k] = ::fork();
        ASSERT_GE(saver[k], 0);
        if (saver[k] == 0) {
            bool ok = true;
            for (int i = 0; i < Rounds; ++i) {
                IniFile ini(path.string());
                ini.WriteString(k ? "Optional2" : "Optional", "Unit", std::string(k ? "b" : "a") + std::to_string(i));
                ok = ini.Loaded() && ini.UpdateFile() && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
    }
    for (pid_t pid : saver) {
        int how = -1;
        ASSERT_TRUE(kvtest::waitUntil([&] { return ::waitpid(pid, &how, WNOHANG) == pid; }));
        EXPECT_TRUE(WIFEXITED(how) && WEXITSTATUS(how) == 0) << "a save failed";
    }
    expectChannels(path, "a" + std::to_string(Rounds - 1), "b" + std::to_string(Rounds - 1));
}

TEST(IniFile, TwoProcessesSavingAtOnceKeepEveryKey)
{
    kvtest::TempDir dir;
    twoProcessesSaveAtOnce(dir / "CAST1.INI");
}

// The same on a real exFAT stick (through FUSE), whose driver renames a file
// over another in two steps, where the machine can mount one.
TEST(IniFile, TwoProcessesSavingAtOnceOnAnExfatStickKeepEveryKey)
{
    kvtest::TempDir dir;
    kvtest::ExfatStick stick(dir.path());
    if (!stick.ok())
        GTEST_SKIP() << "no exFAT stick here: " << stick.why();
    twoProcessesSaveAtOnce(dir / "CAST1.INI");
}

TEST(IniFile, FloatTextHasFifteenDigitsAndADot)
{
    const std::pair<double, const char*> cases[] = {
        {12.5, "12.5"}, {0.1, "0.1"}, {-3.0, "-3"}, {1e20, "1E20"}, {1.5e-5, "1.5E-5"},
        {1.0 / 3.0, "0.333333333333333"}, {123456789012345678.0, "1.23456789012346E17"},
        // The largest values stay below the largest double, so the text reads again.
        {DBL_MAX, "1.79769313486231E308"}, {-DBL_MAX, "-1.79769313486231E308"},
    };
    for (auto [v, text] : cases) {
        EXPECT_EQ(platform::FloatToText15(v), text) << v;
        double back = 0;
        EXPECT_TRUE(platform::TextToFloatEither(text, back)) << text;
    }
}
