// Matching by time and the merged file: the tolerance text, nearest partners
// with their tie rules, the merged columns and comments, and the file's bytes.
#include "extension/import/merge_match.h"

#include "table_rows.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

vytmerge::Times timesOf(const std::string& clockTimes)
{
    std::string text = "DATE;TIME\n";
    for (const std::string& t : vyt::split(clockTimes, ' '))
        text += "2024-05-01;" + t + "\n";
    return vytmerge::times(vytmerge::parse(text, "x"));
}

template <class F>
std::string errorOf(F&& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(MergeMatch, ToleranceText)
{
    struct Case {
        const char* text;
        std::int64_t micros;
        const char* error;
    } cases[] = {
        {"0,5", 500000, nullptr},
        {" 2.5\t", 2500000, nullptr},
        {"10", 10000000, nullptr},
        {"1e1", 10000000, nullptr},
        {"0", 0, nullptr},
        {"10.0000001", 0, "Tolerance must be from 0.0 to 10.0 seconds"},
        {"-1", 0, "Tolerance must be from 0.0 to 10.0 seconds"},
        {"", 0, "Missing numeric value"},
        {"abc", 0, "Invalid numeric value: abc"},
        {"1,000.5", 0, "Invalid numeric value: 1.000.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.error)
            EXPECT_EQ(errorOf([&] { vytmerge::tolerance(c.text); }), c.error);
        else
            EXPECT_EQ(vytmerge::tolerance(c.text), c.micros);
    }
}

TEST(MergeMatch, NearestPartnerWithinTolerance)
{
    struct Case {
        const char* name;
        const char* master;
        const char* added;
        std::int64_t tolerance;
        std::vector<std::int32_t> chosen;
        std::int64_t largest;
    } cases[] = {
        {"equal distance: the earlier wins", "12:00:00 12:00:01", "11:59:59.5 12:00:00.5", 500000, {0, 1}, 500000},
        {"just outside", "12:00:00 12:00:01", "11:59:59.5 12:00:00.5", 400000, {-1, -1}, 0},
        {"one row serves several", "11:59:59.8 12:00:00.2", "12:00:00", 1000000, {0, 0}, 200000},
        {"equal times: the first row of the file", "12:00:00", "12:00:01 12:00:01 11:00:00", 1000000, {0}, 1000000},
        {"equal earlier times: the first of them", "12:00:02", "12:00:01 11:00:00 12:00:01 12:00:05", 2000000, {0}, 1000000},
        {"tolerance 0 pairs identical times only", "12:00:00 12:00:01", "12:00:00 12:00:01.000001", 0, {0, -1}, 0},
        {"closer later row wins", "12:00:00", "11:59:59 12:00:00.5", 2000000, {1}, 500000},
        {"master out of time order", "12:00:05 12:00:00 12:00:09", "12:00:00 12:00:05 12:00:09", 0, {1, 0, 2}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const vytmerge::Match m = vytmerge::match(timesOf(c.master), timesOf(c.added), c.tolerance);
        EXPECT_EQ(m.chosen, c.chosen);
        std::uint32_t matched = 0;
        for (std::int32_t r : c.chosen)
            matched += r >= 0;
        EXPECT_EQ(m.matched, matched);
        EXPECT_EQ(m.largest, c.largest);
    }
    EXPECT_EQ(errorOf([] { vytmerge::match(timesOf("12:00:00"), timesOf("12:00:00"), 10000001); }),
              "Tolerance outside 0-10 seconds");
}

TEST(MergeMatch, MergedFileOfAMasterAndACommaFile)
{
    const vyt::Data master =
        vytmerge::parse("DATE;TIME;T\n2024-05-01;12:00:00;10\n2024-05-01;12:00:01;11\n", "/data/master.txt");
    const vyt::Data added = vytmerge::parse(
        "DATE,TIME,X\n2024-05-01,11:59:59.5,7\n2024-05-01,12:00:00.5,8\n", "/data/added.csv");

    const vyt::Data merged = vytmerge::merge(master, {added}, vytmerge::tolerance("0,5"), false, true);
    EXPECT_EQ(vytmerge::output(merged),
              "\xEF\xBB\xBF"
              "# MEVO OV merged data 1.4.3 - tolerance 0.5 seconds (merged file date/time retained) - M1 matches 2/2\r\n"
              "# Master source: /data/master.txt\r\n"
              "# M1_source: /data/added.csv\r\n"
              "FIELDS: DATE;TIME;T;M1_DATE;M1_TIME;M1_X;M1_Delta_seconds\r\n"
              "2024-05-01;12:00:00;10;2024-05-01;11:59:59.5;7;-0.5\r\n"
              "2024-05-01;12:00:01;11;2024-05-01;12:00:00.5;8;-0.5\r\n");
    EXPECT_EQ(merged.source, "/data/master.txt");

    EXPECT_EQ(errorOf([&] { vytmerge::merge(master, {added}, vytmerge::tolerance("0.4"), false, true); }),
              "Selected file has no matches: /data/added.csv");
    EXPECT_EQ(errorOf([&] { vytmerge::merge(master, {}, 0, false, true); }), "Select one or two additional files");
    EXPECT_EQ(errorOf([&] { vytmerge::merge(master, {added, added, added}, 0, false, true); }),
              "Select one or two additional files");
    EXPECT_EQ(errorOf([&] { vytmerge::merge(master, {added}, -1, false, true); }), "Tolerance outside 0-10 seconds");
}

TEST(MergeMatch, SeparatorNamesBannersCommentsAndQuoting)
{
    const vyt::Data master = vytmerge::parse(
        "# synthetic test data - not real measurements\n"
        "Based on logger A, generated for RTA370 timestamp matching\n"
        "Note: generated for RTA370 timestamp matching\n"
        "a;b\n"
        "DATE;TIME;M1_T\n"
        "2024-05-01;12:00:00;1\n"
        "2024-05-01;12:00:03.5;2\n"
        "2024-05-01;12:00:10;3\n",
        "master.txt");
    const vyt::Data added = vytmerge::parse(
        "#SYNTHETIC TEST DATA - NOT REAL MEASUREMENTS\n"
        "Logger B; unit 3\n"
        "Date,Time,T,Note\n"
        "2024-05-01,12:00:00.25,5,\"1;5\"\n"
        "2024-05-01,12:00:03,6,\"say \"\"hi\"\"\"\n",
        "added.csv");

    const vyt::Data merged = vytmerge::merge(master, {added}, 1000000, true, false);
    EXPECT_EQ(vytmerge::output(merged),
              "\xEF\xBB\xBF"
              "# MEVO OV merged data 1.4.3 - tolerance 1 seconds (removed merged file date/time) - M1 matches 2/3\r\n"
              "# Note: generated for RTA370 timestamp matching\r\n"
              "# a,b\r\n"
              "# Master source: master.txt\r\n"
              "# M1_header: Logger B, unit 3\r\n"
              "# M1_source: added.csv\r\n"
              "FIELDS: DATE;TIME;M1_T;M1_separator;M1_T_2;M1_Note;M1_Delta_seconds\r\n"
              "2024-05-01;12:00:00;1;-;5;\"1;5\";0.25\r\n"
              "2024-05-01;12:00:03.5;2;-;6;\"say \"\"hi\"\"\";-0.5\r\n"
              "2024-05-01;12:00:10;3;-;;;\r\n");
    // The tables passed in are not changed.
    EXPECT_EQ(master.fields.size(), 3u);
    EXPECT_EQ(master.comments.size(), 4u);
}

// Names and cells with blanks at their ends were quoted in their files; the
// merged file quotes them too, so they read back with their blanks.
TEST(MergeMatch, BlanksAtTheEndsOfCellsSurviveTheMergedFile)
{
    const vyt::Data master =
        vytmerge::parse("DATE;TIME;\" a \"\n2024-05-01;12:00:00;\"\t1 \"\n", "master.txt");
    const vyt::Data added = vytmerge::parse("DATE;TIME;B\n2024-05-01;12:00:00;\" x\"\n", "added.txt");
    const vyt::Data merged = vytmerge::merge(master, {added}, 0, false, false);
    const std::string bytes = vytmerge::output(merged);
    EXPECT_NE(bytes.find("FIELDS: DATE;TIME;\" a \";M1_B;M1_Delta_seconds\r\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("2024-05-01;12:00:00;\"\t1 \";\" x\";0\r\n"), std::string::npos) << bytes;
    const vyt::Data again = vytmerge::parse(bytes, "merged.txt");
    EXPECT_EQ(again.fields, merged.fields);
    EXPECT_EQ(tabletest::rows(again), tabletest::rows(merged));
}

// A comment line that would read as a header (a date and a time name between
// commas or tabs, or between semicolons, which become commas) is written
// with those as blanks, so the merged file reads back with its own header;
// other comments keep their commas.
TEST(MergeMatch, ACommentThatLooksLikeAHeaderDoesNotBecomeOne)
{
    // The master's first comment reads as a header only once "# " stands
    // before it: its first quote no longer opens a cell.
    const vyt::Data master = vytmerge::parse(
        "\"E;\"TIME\";\"DATE\"\nDATE;TIME;A\n2024-05-01;12:00:00;1\n# x,DATE,TIME\n", "master.txt");
    const vyt::Data added = vytmerge::parse("DATE;TIME;B\n2024-05-01;12:00:00;2\n# was;DATO;TID\n"
                                            "# x\tDate\tTime\n# kept, as, it is\n",
                                            "added.txt");
    const vyt::Data merged = vytmerge::merge(master, {added}, 0, false, false);
    const std::string bytes = vytmerge::output(merged);
    EXPECT_NE(bytes.find("\r\n# \"E \"TIME\" \"DATE\"\r\n# x DATE TIME\r\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\r\n# M1_header: # was DATO TID\r\n# M1_header: # x Date Time\r\n"
                         "# M1_header: # kept, as, it is\r\n"),
              std::string::npos)
        << bytes;
    const vyt::Data again = vytmerge::parse(bytes, "merged.txt");
    EXPECT_EQ(again.fields, merged.fields);
    EXPECT_EQ(tabletest::rows(again), tabletest::rows(merged));
}

TEST(MergeMatch, TwoAddedFilesGetTheirOwnBlocks)
{
    const vyt::Data master =
        vytmerge::parse("DATE;TIME;A\n2024-05-01;12:00:00;1\n2024-05-01;12:00:05;2\n", "m.txt");
    const vyt::Data one = vytmerge::parse("DATE;TIME;B\n2024-05-01;12:00:01;x\n", "one.txt");
    const vyt::Data two = vytmerge::parse("DATE;TIME;B\n2024-05-01;12:00:05.000001;y\n2024-05-01;12:00:00;z\n", "two.txt");

    const vyt::Data merged = vytmerge::merge(master, {one, two}, 2000000, false, true);
    EXPECT_EQ(merged.comments.front(),
              "# MEVO OV merged data 1.4.3 - tolerance 2 seconds (merged file date/time retained) - M1 matches 1/2 - M2 "
              "matches 2/2");
    EXPECT_EQ(merged.fields, (std::vector<std::string>{"DATE", "TIME", "A", "M1_DATE", "M1_TIME", "M1_B",
                                                       "M1_Delta_seconds", "M2_DATE", "M2_TIME", "M2_B",
                                                       "M2_Delta_seconds"}));
    EXPECT_EQ(tabletest::row(merged, 0), (std::vector<std::string>{"2024-05-01", "12:00:00", "1", "2024-05-01", "12:00:01", "x",
                                                        "1", "2024-05-01", "12:00:00", "z", "0"}));
    EXPECT_EQ(tabletest::row(merged, 1), (std::vector<std::string>{"2024-05-01", "12:00:05", "2", "", "", "", "", "2024-05-01",
                                                        "12:00:05.000001", "y", "1e-06"}));
}

} // namespace
