// The platform's readers of outside text, each over a small file in the ten
// forms its line ends can take (CR LF, LF, CR, LF CR, CR CR LF, each with and
// without a line end after the last line): every form gives what the CR LF
// form gives. The set's .INI file (values, sections and the bytes of a
// rewrite), the scripted prompt's answers file and the first line of a tty's
// UART type file. (The settings store's forms: test_settings_aside.cpp.)
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/inifile.h"
#include "platform/prompt.h"
#include "platform/serial.h"
#include "platform/settings.h"
#include "support/line_ends.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The line end of a form, from its name ("LF CR, no last line end").
std::string lineEndOf(const std::string& formName)
{
    const std::string name = formName.substr(0, formName.find(','));
    if (name == "CR LF")
        return "\r\n";
    if (name == "LF")
        return "\n";
    if (name == "CR")
        return "\r";
    if (name == "LF CR")
        return "\n\r";
    return "\r\r\n";
}

bool hasLastLineEnd(const std::string& formName) { return formName.find("no last line end") == std::string::npos; }

// A set's .INI as another program left it (the degree sign in Windows-1252).
const std::vector<std::string> kIniLines = {
    "; set file", "[Optional]", "Heading = Temp \xB0" "C", "ShortHeading=T", "", "[Other]", "keep=  me  ",
};

// Reads the form and rewrites one key and adds another: the values and
// sections are those of every form, the lines not written keep their bytes
// and line ends, and the new line ends with CR LF.
void iniReadsTheSame(const kvtest::LineEndForm& form, const fs::path& dir)
{
    const fs::path path = dir / "CAST1.INI";
    kvtest::writeFileBytes(path, form.text);
    platform::IniFile ini(path.string());
    ASSERT_TRUE(ini.Loaded());
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Optional", "Other"}));
    EXPECT_EQ(ini.ReadSection("optional"), (std::vector<std::string>{"Heading", "ShortHeading"}));
    EXPECT_EQ(ini.ReadString("Optional", "heading", "?"), "Temp \xC2\xB0" "C");
    EXPECT_EQ(ini.ReadString("Optional", "ShortHeading", "?"), "T");
    EXPECT_EQ(ini.ReadString("OTHER", "keep", "?"), "me");

    ini.WriteString("Optional", "ShortHeading", "Tmp");
    ini.WriteString("Optional", "Unit", "\xC2\xB5g/l");
    ASSERT_TRUE(ini.UpdateFile()) << ini.LastError();
    const std::string eol = lineEndOf(form.name);
    std::string want;
    for (std::size_t i = 0; i < kIniLines.size(); ++i) {
        const bool last = i + 1 == kIniLines.size();
        want += kIniLines[i] == "ShortHeading=T" ? "ShortHeading=Tmp" : kIniLines[i];
        want += last && !hasLastLineEnd(form.name) ? "" : eol;
        if (kIniLines[i] == "ShortHeading=T")
            want += "Unit=\xB5g/l\r\n";
    }
    EXPECT_EQ(kvtest::readFileBytes(path), want);
}

// A scripted run's answers, a blank answer among them.
void answersReadTheSame(const kvtest::LineEndForm& form, const fs::path& dir)
{
    const fs::path path = dir / "answers.txt";
    kvtest::writeFileBytes(path, form.text);
    platform::ScriptedPrompt p = platform::ScriptedPrompt::fromFile(path.string());
    EXPECT_EQ(p.remaining(), 4u);
    EXPECT_EQ(p.ask({"Replace?", {}, platform::Icon::Question, platform::Buttons::YesNo}), platform::Answer::Yes);
    platform::FileChoice choice;
    choice.title = "Select file";
    EXPECT_EQ(p.chooseFile(choice), "/data/CAST1.KV5");
    platform::TextQuery query;
    query.label = "Name:";
    EXPECT_EQ(p.enterText(query), "");
    EXPECT_EQ(p.ask({"Again?", {}, platform::Icon::Question, platform::Buttons::YesNo}), platform::Answer::No);
    EXPECT_EQ(p.remaining(), 0u);
}

// A built-in UART whose type file's first line is "0" has no hardware and is
// not a port; one of type 4 is. Only the first line of the file counts.
void uartTypeReadsTheSame(const kvtest::LineEndForm& form, const fs::path& dir)
{
    const std::string port4 = form.text.substr(1);  // the same file with "4" in place of "0"
    const fs::path root = dir / "root";
    fs::remove_all(root);
    for (const auto& [name, type] : {std::pair<std::string, std::string>{"ttyS0", "4" + port4}, {"ttyS1", form.text}}) {
        fs::create_directories(root / "sys/class/tty" / name / "device");
        kvtest::writeFileBytes(root / "sys/class/tty" / name / "type", type);
        fs::create_directories(root / "dev/serial/by-id");
        kvtest::writeFileBytes(root / "dev" / name, "");
    }
    platform::setSerialSysRoot(root.string());
    std::vector<platform::SerialPortInfo> ports;
    EXPECT_TRUE(platform::listSerialPorts(ports));
    platform::setSerialSysRoot("/");
    std::vector<std::string> names;
    for (const auto& p : ports)
        names.push_back(fs::path(p.device).filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"ttyS0"});
    platform::Registry r;
    r.deleteKey("\\Software\\QRX\\RaVezed\\Ports\\Assigned");
    r.deleteKey("\\Software\\QRX\\RaVezed\\Ports");
}

} // namespace

TEST(LineEndReaders, EveryFormReadsAsItsCrLfForm)
{
    struct Reader {
        const char* name;
        std::string crlfText;
        std::function<void(const kvtest::LineEndForm&, const fs::path&)> check;
    };
    std::string ini;
    for (const std::string& line : kIniLines)
        ini += line + "\r\n";
    const std::vector<Reader> readers = {
        {".INI file", ini, iniReadsTheSame},
        {"answers file", "yes\r\n/data/CAST1.KV5\r\n\r\nno\r\n", answersReadTheSame},
        {"UART type file", "0\r\n16550A\r\n", uartTypeReadsTheSame},
    };
    for (const Reader& reader : readers)
        for (const auto& form : kvtest::lineEndForms(reader.crlfText)) {
            SCOPED_TRACE(std::string(reader.name) + ", " + form.name);
            kvtest::TempDir dir;
            EXPECT_NO_THROW(reader.check(form, dir.path()));
        }
}
