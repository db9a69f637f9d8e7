// The convert command's import with windows that record what they were asked:
// the road from the file through the saved choices, the wizard and the
// conversion to the data window, the question for a known layout, and every
// refusal before a window opens. The conversion runs the terminal program's
// own seawater routines.
#include "extension/import/import_entry.h"
#include "extension/import/preset.h"
#include "extension/settings_keys.h"
#include "platform/prompt.h"
#include "platform/settings.h"
#include "support/temp_dir.h"

#include "seawater_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <regex>

using namespace kvdata;

namespace {

using convtest::errorOf;

platform::ScriptedPrompt& scripted() { return static_cast<platform::ScriptedPrompt&>(platform::prompt()); }

// Windows that run the wizard by a script and keep what the data window got.
class Windows : public vyt::ImportWindows {
public:
    void runWizard(vyt::Wizard& w, intptr_t) override
    {
        calls.push_back("wizard on page " + std::to_string(w.page) + " of " + std::to_string(w.pages.size()));
        opened = w;
        if (script)
            script(w);
        chosen = w.choices;
    }
    void convert(vyt::Data& t, const vyt::Choices& c, const vyt::Formula& f, intptr_t) override
    {
        calls.push_back("convert");
        vyt::calculate(t, c, f);
    }
    void showData(vyt::View v, intptr_t) override
    {
        calls.push_back("data window");
        shown = std::move(v);
    }

    std::function<void(vyt::Wizard&)> script;
    std::vector<std::string> calls;
    std::optional<vyt::Wizard> opened;  // as the wizard opened
    std::optional<vyt::Choices> chosen;  // as it closed
    std::optional<vyt::View> shown;
};

// Next through every page with what it shows, then Convert.
void acceptAsShown(vyt::Wizard& w)
{
    while (!w.onSupportingPage())
        vyt::next(w, vyt::fieldInput(w));
    vyt::convert(w, vyt::conditionInput(w));
}

class ImportEntry : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::Registry(platform::Hive::CurrentUser).deleteKey(vytkeys::kConvertPresets.path);
        scripted().clear();
        scripted().messages.clear();
    }

    std::optional<vytpreset::Record> saved(const std::string& path)
    {
        vyt::Data t;
        vyt::parseConversion(vyt::readFile(path), t);
        vytpreset::Record r;
        if (!vytpreset::load(vytpreset::signature(t), r))
            return std::nullopt;
        return r;
    }

    kvtest::TempDir dir;
};

const char* const kCast = "RTA370 logger AP1010\n"
                          "FIELDS: DATE;TIME;COUNT;S;T;P\n"
                          "2024-05-01;12:00:00;1;35;10;5\n"
                          "2024-05-01;12:00:01;2;34.5;9.5;10\n";

TEST_F(ImportEntry, ConvertsShowsTheDataAndRemembersTheChoices)
{
    const auto file = dir / "cast.txt";
    kvtest::writeFileBytes(file, kCast);
    Windows windows;
    windows.script = acceptAsShown;
    vyt::importFile(file.string(), 0, windows, convtest::formula());

    EXPECT_EQ(windows.calls, (std::vector<std::string>{"wizard on page 0 of 4", "convert", "data window"}));
    EXPECT_DOUBLE_EQ(windows.opened->choices.airPressure, 1010);  // from the file
    ASSERT_TRUE(windows.shown);
    const vyt::View& v = *windows.shown;
    EXPECT_TRUE(v.offerImport);
    EXPECT_EQ(v.sourceName, file.string());
    EXPECT_EQ(v.table.source, file.string());
    // The default choices add the program's sound velocity and density.
    EXPECT_EQ(convtest::column(v.table, "Sound_velocity_VYT_m_s", 1), vyt::fmt(SoundVelocity(10, 9.5, 34.5)));
    EXPECT_EQ(convtest::column(v.table, "Density_anomaly_VYT_kg_m3", 0), vyt::fmt(Sigma80(5, 10, 35)));
    EXPECT_EQ(v.plotField, vyt::index(v.table, "T"));
    // The source is never written.
    EXPECT_EQ(kvtest::readFileBytes(file), kCast);

    const auto record = saved(file.string());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->previousFile, file.string());
    EXPECT_TRUE(std::regex_match(record->lastUsed, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}")));
    EXPECT_EQ(record->choices, windows.chosen);
    EXPECT_TRUE(scripted().asked.empty());  // a first file of its layout asks nothing
}

TEST_F(ImportEntry, ALaterFileOfTheSameLayoutOffersThePreviousChoices)
{
    const auto first = dir / "first.txt";
    kvtest::writeFileBytes(first, kCast);
    Windows windows;
    windows.script = [](vyt::Wizard& w) {
        while (!w.onSupportingPage()) {
            vyt::FieldInput in = vyt::fieldInput(w);
            if (w.field() == "P")
                in.main = 1;  // depth, fixed position
            vyt::next(w, in);
        }
        vyt::ConditionInput in = vyt::conditionInput(w);
        in.useGps = true;
        in.position = "60.5, 5.25";
        vyt::convert(w, in);
    };
    vyt::importFile(first.string(), 0, windows, convtest::formula());
    ASSERT_TRUE(windows.shown);

    const auto second = dir / "second.txt";
    std::string text = kCast;
    text.replace(text.find("AP1010"), 6, "AP990");
    kvtest::writeFileBytes(second, text);
    const std::string question =
        "This file has the same instrument type and column layout as a previous conversion.\r\n\r\nLast used: " +
        saved(first.string())->lastUsed +
        " (local time)\r\nPrevious file: first.txt\r\n\r\nUse the same column and conversion choices?\r\n\r\n"
        "Yes: reuse the choices.\r\nNo: go through each column with Next.\r\nCancel: stop this conversion.\r\n\r\n"
        "GPS and any missing temperature, salinity or air pressure will be requested again when needed.";

    // Yes: the review page, the choices made before but the position back
    // at the default and the new file's air pressure.
    Windows again;
    again.script = [](vyt::Wizard& w) { vyt::cancel(w); };
    scripted().push("yes");
    vyt::importFile(second.string(), 0, again, convtest::formula());
    ASSERT_EQ(scripted().messages.size(), 1u);
    EXPECT_EQ(scripted().messages[0].text, question);
    EXPECT_EQ(scripted().messages[0].caption, "MEVO OV - Previous conversion");
    EXPECT_EQ(scripted().messages[0].buttons, platform::Buttons::YesNoCancel);
    EXPECT_EQ(again.calls, std::vector<std::string>{"wizard on page 4 of 4"});
    const vyt::Choices& reused = again.opened->choices;
    EXPECT_EQ(reused.depthMethod, 1);
    EXPECT_TRUE(reused.useGps);  // the check box comes back checked...
    EXPECT_DOUBLE_EQ(reused.latitude, vyt::kDefaultLatitude);  // ...without the position
    EXPECT_DOUBLE_EQ(reused.longitude, 0);
    EXPECT_DOUBLE_EQ(reused.airPressure, 990);

    // No: the first page with the defaults. Cancel: nothing at all.
    scripted().clear();
    scripted().messages.clear();
    scripted().push("no");
    Windows fresh;
    fresh.script = [](vyt::Wizard& w) { vyt::cancel(w); };
    vyt::importFile(second.string(), 0, fresh, convtest::formula());
    EXPECT_EQ(fresh.calls, std::vector<std::string>{"wizard on page 0 of 4"});
    vyt::Choices defaults;
    defaults.airPressure = 990;
    EXPECT_EQ(fresh.opened->choices, defaults);
    scripted().clear();
    scripted().messages.clear();
    scripted().push("cancel");
    Windows none;
    vyt::importFile(second.string(), 0, none, convtest::formula());
    EXPECT_TRUE(none.calls.empty());
}

TEST_F(ImportEntry, RefusalsChangeNothing)
{
    struct Case {
        const char* name;
        std::string text;  // empty: no file at all
        std::string message;
    } cases[] = {
        {"not a logger file", "just some notes\nand a line\n", vyt::kUnsupportedConvertInput},
        {"no sensor fields", "FIELDS: DATE;TIME;COUNT\n2024-05-01;12:00:00;1\n", "No sensor fields found"},
        {"a row that does not fit", "FIELDS: DATE;TIME;T\n2024-05-01;12:00:00\n",
         "Measurement 1: Number of values does not match FIELDS"},
        {"older header without its interval", "KV504 Ser No 1234\nDate 24-05-01 Time 12-00-00\n",
         "Legacy Convert requires an explicit Date/Time and whole-second Interval header"},
        {"missing file", "", "Cannot read selected file"},
    };
    for (const auto& c : cases) {
        const auto file = dir / "input.txt";
        std::filesystem::remove(file);
        if (!c.text.empty())
            kvtest::writeFileBytes(file, c.text);
        Windows windows;
        EXPECT_EQ(errorOf([&] { vyt::importFile(file.string(), 0, windows, convtest::formula()); }), c.message)
            << c.name;
        EXPECT_TRUE(windows.calls.empty()) << c.name;
        EXPECT_EQ(kvtest::readFileBytes(file), c.text) << c.name;
        EXPECT_FALSE(platform::Registry(platform::Hive::CurrentUser).openKey(vytkeys::kConvertPresets.path, false))
            << c.name;
    }
    // Larger than the import takes: refused before it is read.
    const auto big = dir / "big.txt";
    kvtest::writeFileBytes(big, "x");
    std::filesystem::resize_file(big, vyt::kMaxImportBytes + 1);
    Windows windows;
    EXPECT_EQ(errorOf([&] { vyt::importFile(big.string(), 0, windows, convtest::formula()); }),
              "Import supports files up to 20 MB");
}

TEST_F(ImportEntry, NoChoicesAreKeptWithoutAConversion)
{
    // The wizard closed without Convert: nothing converted, nothing kept.
    const auto file = dir / "cast.txt";
    kvtest::writeFileBytes(file, kCast + std::string("2024-05-01;12:00:02;3;34;9;15\n"));
    Windows closed;
    closed.script = [](vyt::Wizard& w) { vyt::cancel(w); };
    vyt::importFile(file.string(), 0, closed, convtest::formula());
    EXPECT_EQ(closed.calls, std::vector<std::string>{"wizard on page 0 of 4"});
    EXPECT_FALSE(saved(file.string()));

    // A conversion that fails on a row: its message, no data window, no
    // choices kept.
    const auto oxygen = dir / "oxygen.txt";
    kvtest::writeFileBytes(oxygen, "FIELDS: DATE;TIME;T;OX\n2024-05-01;12:00:00;10;300\n"
                                   "2024-05-01;12:00:01;10;300.01\n");
    Windows failing;
    failing.script = [](vyt::Wizard& w) {
        while (!w.onSupportingPage()) {
            vyt::FieldInput in = vyt::fieldInput(w);
            if (w.field() == "OX")
                in.main = 4;  // micromol/L with the original model
            vyt::next(w, in);
        }
        vyt::ConditionInput in = vyt::conditionInput(w);
        in.missingSalinity = "35";
        in.airPressure = "1013";
        vyt::convert(w, in);
    };
    EXPECT_EQ(errorOf([&] { vyt::importFile(oxygen.string(), 0, failing, convtest::formula()); }),
              "Measurement 2: Oxygen percentage must be 0..300");
    EXPECT_EQ(failing.calls, (std::vector<std::string>{"wizard on page 0 of 2", "convert"}));
    EXPECT_FALSE(saved(oxygen.string()));
}

TEST_F(ImportEntry, TheParUnitOfTheFileIsPreset)
{
    vyt::Data t = tabletest::make({"DATE", "TIME", "Par"}, {{"2024-05-01", "12:00:00", "3"}});
    t.comments = {"# PAR source unit: uEinstein/(m2*s)", "# PAR source unit: uEinstein/(cm2*s); multiplier=10000"};
    EXPECT_EQ(vyt::prepareWizard(t, nullptr).choices.parUnit, 2);  // the later comment
    vyt::Choices reused;
    reused.parUnit = 1;
    reused.missingSalinity = 30;
    reused.hasMissingSalinity = true;
    const vyt::Wizard w = vyt::prepareWizard(t, &reused);
    EXPECT_EQ(w.choices.parUnit, 2);
    EXPECT_FALSE(w.choices.hasMissingSalinity);
    EXPECT_EQ(w.choices.missingSalinity, 0);
    EXPECT_EQ(w.page, w.pages.size());
}

} // namespace
