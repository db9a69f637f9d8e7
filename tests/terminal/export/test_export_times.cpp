// Times in the computer's format ("Use computer settings"): the record times
// of the list export and the folder export and the series start of the
// standard-depth table carry hours, minutes and seconds in the locale's own
// order and separators, and no time zone, in a locale whose own time format
// has neither seconds nor the zone's absence (nb_NO), in de_DE and in C.
#include "list_export_fixture.h"

#include <langinfo.h>

#include "terminal/export/std_table_export.h"

using namespace kvdata;

using namespace listtest;
namespace fs = std::filesystem;

namespace {

struct LocaleCase {
    const char* locale;
    // The locale's time format (LC_TIME t_fmt, as `locale t_fmt` prints it),
    // which the times below are worked out from by hand.
    const char* timeFormat;
    const char* sep;  // between hours, minutes and seconds
};

// nb_NO: "kl. %H.%M %z" is hours and minutes with "." after the word "kl."
// and before the zone; with seconds and without the rest it is %H.%M.%S.
const LocaleCase kLocales[] = {
    {"nb_NO.UTF-8", "kl. %H.%M %z", "."},
    {"de_DE.UTF-8", "%T", ":"},
    {"C", "%H:%M:%S", ":"},
};

class ComputerTimeFormat : public ListExportTest {
protected:
    void SetUp() override
    {
        ListExportTest::SetUp();
        for (const LocaleCase& c : kLocales) {
            LocaleScope l(c.locale);
            if (!l.ok())
                GTEST_SKIP() << "the " << c.locale << " locale is not installed (./kv generates it)";
        }
        ExportDateTimeFormat = 0;  // "Use computer settings"
    }

    // hh, mm, ss joined by the locale's separator.
    static std::string time(const LocaleCase& c, const char* hh, const char* mm, const char* ss)
    {
        return std::string(hh) + c.sep + mm + c.sep + ss;
    }

    // The time fields of the record lines of a Standard list without
    // positions: the last field of each of the last `records` lines.
    static std::vector<std::string> recordTimes(const std::string& text, std::size_t records)
    {
        const std::vector<std::string> all = lines(text);
        std::vector<std::string> out;
        for (std::size_t i = all.size() >= records ? all.size() - records : 0; i < all.size(); ++i)
            out.push_back(fields(all[i], ';').back());
        return out;
    }
};

// FULL's eight records: 10:00:00 to 10:00:08 every 2 s, then 12:30:00 to
// 12:30:20 every 10 s; the list of the open set and the list the folder
// export writes of it both carry each record's own time.
TEST_F(ComputerTimeFormat, RecordTimesOfTheListAndTheFolderExport)
{
    make({"full"});
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "out");
    for (const char* ext : {".KV5", ".OX2", ".OP2", ".GP2", ".RF2", ".INI"})
        fs::copy_file(dir / (std::string("FULL") + ext), dir / "in" / (std::string("FULL") + ext));
    for (const LocaleCase& c : kLocales) {
        SCOPED_TRACE(c.locale);
        LocaleScope locale(c.locale);
        ASSERT_TRUE(locale.ok());
        ASSERT_STREQ(nl_langinfo(T_FMT), c.timeFormat) << "the expected times are worked out from this format";
        const std::vector<std::string> expected = {
            time(c, "10", "00", "00"), time(c, "10", "00", "02"), time(c, "10", "00", "04"),
            time(c, "10", "00", "06"), time(c, "10", "00", "08"), time(c, "12", "30", "00"),
            time(c, "12", "30", "10"), time(c, "12", "30", "20")};

        ASSERT_TRUE(open("FULL"));
        asTheViewsShowIt();
        WriteListExport((dir / "list.txt").string(), lemStandard, 0, MeasCount - 1, ";", -1, false);
        EXPECT_EQ(recordTimes(bytes("list.txt"), 8), expected);

        fstest::resetPrompt();
        BatchMode = true;
        ExportFolderToText((dir / "in").string() + "/", (dir / "out").string() + "/", true);
        BatchMode = false;
        EXPECT_EQ(recordTimes(kvtest::readFileBytes(dir / "out/FULL.txt"), 8), expected);
    }
}

// The standard-depth table of series 1 of STDPAIR, which starts at
// 24-03-05 13:07:09: its "Started  : " line ends with that time.
TEST_F(ComputerTimeFormat, SeriesStartOfTheStandardDepthTable)
{
    make({"stdpair"});
    for (const LocaleCase& c : kLocales) {
        SCOPED_TRACE(c.locale);
        LocaleScope locale(c.locale);
        ASSERT_TRUE(locale.ok());
        ASSERT_STREQ(nl_langinfo(T_FMT), c.timeFormat) << "the expected time is worked out from this format";
        ASSERT_TRUE(open("STDPAIR"));
        SelectionValid = true;  // as the open command leaves it
        UpdateSensorFlags("");
        asTheViewsShowIt();
        selectSeries(1);
        fstest::resetPrompt();
        fstest::scripted().push((dir / "table.txt").string());
        TListExportChoices choices;
        choices.Contents = TListExportChoices::SelectedMeasurements;
        ExportStdTable(stkStdDepths, choices);
        EXPECT_TRUE(fstest::shown().empty());
        const std::vector<std::string> text = lines(bytes("table.txt"));
        const auto started = std::find_if(text.begin(), text.end(),
                                          [](const std::string& l) { return l.rfind("Started  : ", 0) == 0; });
        ASSERT_NE(started, text.end());
        const std::string tail = " - " + time(c, "13", "07", "09");
        ASSERT_GE(started->size(), tail.size());
        EXPECT_EQ(started->substr(started->size() - tail.size()), tail) << *started;
        fs::remove(dir / "table.txt");
    }
}

} // namespace
