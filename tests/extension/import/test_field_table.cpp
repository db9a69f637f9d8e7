// The field table: the three text forms, validation, stamps, numbers, the field
// export text, column operations and file reading.
#include "extension/import/vyt_data.h"
#include "table_rows.h"

#include "platform/text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Only std::runtime_error is caught and turned into its what() text. Any other exception escapes
// and fails the test. When f returns normally the result is "(no error)", so an expected message
// fails visibly instead of passing by default.
std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

// Each call parses into a fresh Data, so no case sees state left by an earlier one. A parse that
// returns false without throwing also yields "(no error)".
std::string parseError(const std::string& text)
{
    return errorOf([&] {
        vyt::Data d;
        vyt::parse(text, d);
    });
}

// The text has a logger line, then a header with DATE, TIME and a whole-second INTERVAL_S, then
// four measurement lines that carry no times of their own. Every row's time must therefore come
// from the header.
const char* const kFullText =
    "RTA370\n"
    "DATE: 2021-05-03 TIME: 12:00:00 INTERVAL_S: 10\n"
    "N1 C35.1 T10.2 P3\n"
    "N2 C35.2 T10.3 P4\n"
    "N3 C35.3 T10.4 P5\n"
    "N4 C35.4 T10.5 P6\n";

// Row times trace as start plus row index times interval: N1 at 12:00:00, N4 at 12:00:00 + 3 * 10
// s = 12:00:30. COUNT (from N) comes first, then C;T;P in order of appearance, and DATE;TIME are
// appended last. Lines end in CRLF after a UTF-8 byte order mark.
TEST(FieldTable, FullTextWithIntervalHeaderExportsReconstructedTimes)
{
    vyt::Data d;
    d.source = "/data/cast 1.txt";
    ASSERT_TRUE(vyt::parse(kFullText, d));
    EXPECT_TRUE(d.reconstructed);
    EXPECT_EQ(vyt::output(d),
              "\xEF\xBB\xBF# MEVO OV logger export 1.4.7\r\n"
              "# Source: /data/cast 1.txt\r\n"
              "# RTA370\r\n"
              "# DATE: 2021-05-03 TIME: 12:00:00 INTERVAL_S: 10\r\n"
              "FIELDS: COUNT;C;T;P;DATE;TIME\r\n"
              "1;35.1;10.2;3;2021-05-03;12:00:00\r\n"
              "2;35.2;10.3;4;2021-05-03;12:00:10\r\n"
              "3;35.3;10.4;5;2021-05-03;12:00:20\r\n"
              "4;35.4;10.5;6;2021-05-03;12:00:30\r\n");

    // The export reads back as a FIELDS table with the same fields and rows,
    // and a second export does not prefix its comments again.
    vyt::Data again;
    // The export is itself in FIELDS form, so parse must accept its own output.
    ASSERT_TRUE(vyt::parse(vyt::output(d), again));
    EXPECT_EQ(again.fields, d.fields);
    EXPECT_EQ(tabletest::rows(again), tabletest::rows(d));
    // The export adds two lines ahead of the originals (the logger export line and "# Source:
    // ..."), so the original "RTA370" line lands at index 2, already carrying its "#".
    ASSERT_GE(again.comments.size(), 4u);
    EXPECT_EQ(again.comments[0], "# MEVO OV logger export 1.4.7");
    EXPECT_EQ(again.comments[2], "# RTA370");
    // "# # " would appear if comments that already begin with "#" were prefixed a second time.
    EXPECT_EQ(vyt::output(again).find("# # "), std::string::npos);
}

TEST(FieldTable, FullTextRowsWithOwnTimesAndHeaderReplacement)
{
    vyt::Data d;
    // OxR/OXR and Par/PAR land in one field each, and ";" and tab separate tokens like blanks. N2
    // takes the header time: row index 1 times 5 s gives 08:00:05. The later DATE= header restarts
    // the clock but not the count, so N4 (index 3) gets 2021-06-01 00:00:00 + 3 * 60 s = 00:03:00.
    // N3 keeps its own inline "T"-joined time.
    ASSERT_TRUE(vyt::parse("MEVO410 surface logger AP1013.5\n"
                           "DATE: 2021-05-03 TIME: 08:00:00 INTERVAL_S: 5\n"
                           "2021-05-03 08:00:00.25 N1 OxR95.5;Par+12\n"
                           "N2 OXR96\tPAR-1.5e2\n"
                           "DATE=2021-06-01 TIME=00:00:00 Interval: 60\n"
                           "N3 T.5 DATE: 2021-07-01T01:02:03 \n"
                           "N4\n",
                           d));
    // COUNT leads and DATE, TIME trail, with measured fields in first-seen order between them.
    EXPECT_EQ(d.fields, (std::vector<std::string>{"COUNT", "OxR", "Par", "T", "DATE", "TIME"}));
    EXPECT_EQ(tabletest::rows(d), (std::vector<std::vector<std::string>>{
                          {"1", "95.5", "+12", "", "2021-05-03", "08:00:00.25"},
                          {"2", "96", "-1.5e2", "", "2021-05-03", "08:00:05"},
                          {"3", "", "", ".5", "2021-07-01", "01:02:03"},
                          {"4", "", "", "", "2021-06-01", "00:03:00"},
                      }));
    // The flag is set because at least one row took a header-derived time. The "AP" token on the
    // first line supplies the air pressure.
    EXPECT_TRUE(d.reconstructed);
    EXPECT_DOUBLE_EQ(d.airPressure, 1013.5);
}

TEST(FieldTable, ParseFailuresCarryTheUsersMessage)
{
    // Each text below fails for exactly one reason. The whole thrown message is compared, so
    // wording is part of the contract.
    const std::string header = "RTA370\nDATE: 2021-05-03 TIME: 12:00:00 INTERVAL_S: 10\n";
    const std::string needTimes =
        "Full measurements need timestamps, or an explicit DATE/TIME and whole-second interval in the header";
    // Cases in order: a 1.5 s, a missing, a zero or an absent interval header; N1 N2 both mapping
    // to COUNT; PAR/Par clashing regardless of case; a comma glued to a token versus a stray
    // trailing word; COUNT and a bare timestamp not being tokens; an impossible date; two FIELDS
    // lines; FIELDS row errors numbered from 1; a year past the calendar and 24:00:00; malformed
    // date or time text; empty or duplicate names; no TIME; comment-only data; and 20971521 bytes,
    // one over 20 MB.
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"RTA370\nDATE: 2021-05-03 TIME: 12:00:00 Interval: 1.5\nN1 C35.1\n", needTimes},
        {"RTA370\nInterval: 5\nN1 C35.1\n", needTimes},
        {"RTA370\nDATE: 2021-05-03 TIME: 12:00:00 Interval: 0\nN1 C35.1\n", needTimes},
        {"RTA370\nN1 C35.1\n", needTimes},
        {header + "N1 N2\n", "Duplicate Full field: COUNT"},
        {header + "N1 PAR2 Par3\n", "Duplicate Full field: Par"},
        {header + "N1, C35\n", "Unrecognized Full measurement text: N1, C35"},
        {header + "N1 C35 x\n", "Unrecognized Full measurement: N1 C35 x"},
        {header + "COUNT 5\n", "Unrecognized Full measurement: COUNT 5"},
        {header + "2021-05-03 12:00:00\n", "Unrecognized Full measurement: 2021-05-03 12:00:00"},
        {"RTA370\nDATE: 2021-02-30 TIME: 12:00:00\n", "Invalid calendar date/time: 2021-02-30 12:00:00"},
        {"FIELDS: DATE;TIME\nFIELDS: DATE;TIME\n", "Multiple FIELDS sections: split the file before importing"},
        {"FIELDS: DATE;TIME;T\n2021-01-01;00:00:00;1\n2021-01-01;00:00:01;2\n2021-01-01;00:00:02;3;4\n",
         "Measurement 3: Number of values does not match FIELDS"},
        {"FIELDS: DATE;TIME;T\n2021-01-01;00:00:00;1,5\n", "Measurement 1: Invalid numeric value: 1,5"},
        {"FIELDS: DATE;TIME;T\n2200-01-01;00:00:00;1\n", "Measurement 1: Invalid calendar date/time: 2200-01-01 00:00:00"},
        {"FIELDS: DATE;TIME;T\n2021-01-01;24:00:00;1\n", "Measurement 1: Invalid calendar date/time: 2021-01-01 24:00:00"},
        {"FIELDS: DATE;TIME;T\n2021-1-01;00:00:00;1\n", "Measurement 1: Invalid DATE/TIME: 2021-1-01 00:00:00"},
        {"FIELDS: DATE;TIME;T\n2021-01-01;00:00:00.;1\n", "Measurement 1: Invalid DATE/TIME: 2021-01-01 00:00:00."},
        {"FIELDS: DATE;T;T\n", "Empty or duplicate field: T"},
        {"FIELDS: DATE;;TIME\n", "Empty or duplicate field: "},
        {"FIELDS: DATE;T\n2021-01-01;1\n", "Measurement DATE and TIME are required"},
        {"FIELDS: DATE;TIME\n# only a comment\n", "No measurements found"},
        {std::string(20971521, ' '), "File is larger than the 20 MB import limit"},
    };
    // The trace is cut to 120 characters so the 20 MB case does not flood the failure output.
    for (const auto& c : cases)
        EXPECT_EQ(parseError(c.text), c.message) << c.text.substr(0, 120);
}

TEST(FieldTable, ValidationReportsTheFirstFaultyRowWhateverItsFault)
{
    // Faults of three kinds in rows 2 to 4: the earliest row is reported, and
    // within one row a wrong cell count comes before a number, a number
    // before the time.
    const std::string head = "FIELDS: DATE;TIME;T;C\n2021-01-01;00:00:00;1;2\n";
    // ragged has three cells against four fields. badTime has second 61. badNumber has "x" in C.
    const std::string badTime = "2021-01-01;00:00:61;1;2\n", ragged = "2021-01-01;00:00:02;1\n",
                      badNumber = "2021-01-01;00:00:03;1;x\n", good = "2021-01-01;00:00:04;1;2\n";
    // Case one reports row 2 although rows 3 and 4 are also faulty. Case four has a bad T, a bad C
    // and a bad time in one row: T's "y" wins, so cells are checked left to right and before the
    // time. Cases five and six show that too few or too many cells outrank the bad time.
    struct Case {
        std::string rows;
        std::string message;
    } cases[] = {
        {badTime + ragged + badNumber, "Measurement 2: Invalid calendar date/time: 2021-01-01 00:00:61"},
        {good + ragged + badNumber, "Measurement 3: Number of values does not match FIELDS"},
        {good + badNumber + ragged, "Measurement 3: Invalid numeric value: x"},
        {good + good + "2021-01-01;00:00:61;y;x\n", "Measurement 4: Invalid numeric value: y"},
        {good + good + "2021-01-01;00:00:61;1\n", "Measurement 4: Number of values does not match FIELDS"},
        {good + good + "2021-01-01;00:00:61;1;2;3\n", "Measurement 4: Number of values does not match FIELDS"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseError(head + c.rows), c.message) << c.rows;
}

TEST(FieldTable, CalculatedCellsReadAsTheirFifteenDigitText)
{
    // Measured cells keep their exact text, so "2.000" is not reduced to "2".
    vyt::Data d = tabletest::make({"DATE", "TIME", "T"}, {{"2021-01-01", "00:00:00", "2.000"},
                                                          {"2021-01-01", "00:00:01", ""}});
    // A calculated column starts with every cell empty. Only row 0 is set here, with 17
    // significant digits, which the text form rounds to 15: 27.1234567890123.
    vyt::Column sigma = vyt::Column::calculated(2);
    sigma.set(0, 27.123456789012345);
    vyt::append(d, "Sigma", std::move(sigma));
    // Measured cells keep their text; a calculated one reads as 15 digits;
    // a cell without a value is empty.
    EXPECT_EQ(tabletest::rows(d), (tabletest::Rows{{"2021-01-01", "00:00:00", "2.000", "27.1234567890123"},
                                                   {"2021-01-01", "00:00:01", "", ""}}));
    EXPECT_DOUBLE_EQ(vyt::val(d, 0, "T"), 2);
    EXPECT_DOUBLE_EQ(vyt::val(d, 0, "Sigma"), 27.123456789012345);
    // Row 1 of Sigma was never set, so val throws rather than returning a number.
    EXPECT_EQ(errorOf([&] { vyt::val(d, 1, "Sigma"); }), "Missing numeric value");
    // complete is false because one Sigma cell is empty.
    EXPECT_FALSE(vyt::complete(d, "Sigma"));
    // set refuses NaN with the same message fmt gives for infinity, so no non-finite value can
    // enter a calculated column.
    EXPECT_EQ(errorOf([&] { d.columns.back().set(1, std::nan("")); }), "Calculation produced a non-finite value");
    EXPECT_EQ(vyt::output(d).substr(vyt::output(d).find("FIELDS")),
              "FIELDS: DATE;TIME;T;Sigma\r\n2021-01-01;00:00:00;2.000;27.1234567890123\r\n2021-01-01;00:00:01;;\r\n");
}

// The start is the last second the calendar allows, so row 2 (start plus one interval) always
// falls outside it.
TEST(FieldTable, CraftedHeaderIntervalEndsInTheCalendarError)
{
    // An interval beyond every calendar, and one beyond the range of a double:
    // the second row lies outside the calendar; nothing overflows.
    for (const std::string& interval :
         std::vector<std::string>{"9999999999999999999999", std::string(400, '9'), "300000000000"}) {
        const std::string text = "RTA370\nDATE: 2199-12-31 TIME: 23:59:59 INTERVAL_S: " + interval + "\nN1\nN2\n";
        const std::string message = parseError(text);
        // rfind with position 0 only tests the prefix, since the time printed for these huge
        // intervals is not fixed.
        EXPECT_EQ(message.rfind("Measurement 2: Invalid calendar date/time: ", 0), 0u) << message;
    }
    // One second past the last calendar second fails the same way.
    EXPECT_EQ(parseError("RTA370\nDATE: 2199-12-31 TIME: 23:59:59 INTERVAL_S: 1\nN1\nN2\n"),
              "Measurement 2: Invalid calendar date/time: 2200-01-01 00:00:00");
}

// The fields limit and the rows limit share one message.
TEST(FieldTable, ImportLimits)
{
    const std::string limit = "File exceeds import limit (100 fields / 200000 rows)";
    // One Full line with its own date and time, N1, and names - 1 more tokens. Each name is "x"
    // plus i written in base 26 as letters, least digit first, so names stay distinct and
    // digit-free. For example, i = 1 gives "xb" and i = 26 gives "xab". A digit would be read as
    // the value.
    const auto fullWithNames = [](int names) {
        std::string line = "2021-01-01 00:00:00 N1";
        for (int i = 1; i < names; ++i) {
            std::string name = "x";  // names are letters only
            for (int k = i; k > 0; k /= 26)
                name += static_cast<char>('a' + k % 26);
            line += " " + name + "1";
        }
        return "RTA370\n" + line + "\n";
    };
    vyt::Data d;
    // N1 becomes COUNT, and 97 more names plus DATE and TIME make exactly 100.
    EXPECT_TRUE(vyt::parse(fullWithNames(98), d));  // with DATE and TIME: 100 fields
    EXPECT_EQ(d.fields.size(), 100u);
    // 99 names make 101 fields. 5000 checks that a far larger line gets the same message.
    EXPECT_EQ(parseError(fullWithNames(99)), limit);
    EXPECT_EQ(parseError(fullWithNames(5000)), limit);

    std::string rows;
    // 200001 FIELDS rows is one past the row limit.
    for (int i = 0; i < 200001; ++i)
        rows += "2021-01-01;00:00:00\n";
    EXPECT_EQ(parseError("FIELDS: DATE;TIME\n" + rows), limit);
    std::string fields = "FIELDS: DATE;TIME";
    // DATE;TIME plus 99 names is 101 fields; the header line alone triggers the limit.
    for (int i = 0; i < 99; ++i)
        fields += ";f" + std::to_string(i);
    EXPECT_EQ(parseError(fields + "\n"), limit);
    std::string full = "RTA370\n";
    for (int i = 0; i < 200001; ++i)
        full += "2021-01-01 00:00:00 N1\n";
    EXPECT_EQ(parseError(full), limit);
    vyt::Data most;
    // Each Full row line is 23 bytes ("2021-01-01 00:00:00 N1\n"), so dropping the last 23 leaves
    // exactly 200000 rows, which parse.
    EXPECT_TRUE(vyt::parse(full.substr(0, full.size() - 23), most));
    EXPECT_EQ(most.rowCount(), 200000u);
}

TEST(FieldTable, UnrecognisedTextLeavesTheTableUntouched)
{
    // None of these texts has a logger marker: "Floatrec extra" is not "Floatrec" alone, and
    // "xPar1" has no blank or ";" before Par. parse returns false and Data keeps its comments and
    // has no fields.
    for (const std::string text : {"N1 C35.1\nN2 C35.2\n", "Floatrec extra\nN1 C35.1\n", "hello\n", "",
                                   "xPar1\n" /* a token must follow a blank or ";" */}) {
        vyt::Data d;
        d.comments = {"keep"};
        d.source = "s";
        EXPECT_FALSE(vyt::parse(text, d)) << text;
        EXPECT_EQ(d.comments, std::vector<std::string>{"keep"});
        EXPECT_TRUE(d.fields.empty());
    }
    // "Floatrec" alone, a line beginning "RTA370" or a Par/OxR token marks a logger text.
    for (const std::string text :
         {"Floatrec\n2021-01-01 00:00:00 N1\n", "RTA370x\n2021-01-01 00:00:00 N1\n", "2021-01-01 00:00:00 N1;OxR-2\n"}) {
        vyt::Data d;
        EXPECT_TRUE(vyt::parse(text, d)) << text;
    }
}

TEST(FieldTable, ByteOrderMarkAndCarriageReturnsParseLikeLineFeeds)
{
    // Every "\n" becomes a lone "\r", not CRLF, and a byte order mark is prepended. Both must
    // parse exactly like the plain text.
    std::string cr = std::string("\xEF\xBB\xBF") + kFullText;
    for (char& ch : cr)
        if (ch == '\n')
            ch = '\r';
    vyt::Data a, b;
    ASSERT_TRUE(vyt::parse(kFullText, a));
    ASSERT_TRUE(vyt::parse(cr, b));
    EXPECT_EQ(a.comments, b.comments);
    EXPECT_EQ(a.fields, b.fields);
    EXPECT_EQ(tabletest::rows(a), tabletest::rows(b));
}

TEST(FieldTable, FieldsFormNamesCommentsAndMarkers)
{
    vyt::Data d;
    // Blank lines are dropped and names are trimmed. PAR and OXR take the spellings Par and OxR,
    // while Parx stays as written. "End of data" appears twice in the text but only once in the
    // comments. The "#" comment line carries the AP value and the reconstructed flag.
    ASSERT_TRUE(vyt::parse("Logger X\n"
                           "\n"
                           "End of data\n"
                           "FIELDS: DATE ; TIME;PAR;OXR;Parx\n"
                           "2021-01-01;00:00:00;1;2;3\n"
                           "\n"
                           "# AP1001.25 Full timestamps reconstructed\n"
                           "End of data\n"
                           "2021-01-01 ; 00:00:01 ;; ;\n",
                           d));
    EXPECT_EQ(d.fields, (std::vector<std::string>{"DATE", "TIME", "Par", "OxR", "Parx"}));
    EXPECT_EQ(d.comments,
              (std::vector<std::string>{"Logger X", "End of data", "# AP1001.25 Full timestamps reconstructed"}));
    ASSERT_EQ(d.rowCount(), 2u);
    // Row 2 has blanks around its cells; trimmed, they read as the date, the time and three empty
    // cells.
    EXPECT_EQ(tabletest::row(d, 1), (std::vector<std::string>{"2021-01-01", "00:00:01", "", "", ""}));
    EXPECT_TRUE(d.reconstructed);
    EXPECT_DOUBLE_EQ(d.airPressure, 1001.25);
}

TEST(FieldTable, OlderCtdHeaderForm)
{
    // The older header has a two-digit year, a time with dashes and an interval given as "5sec".
    // Its first line needs "Ser No" to be recognised, as the checks after the loop show.
    const std::string body = "KV504 profile  Ser No 1234  extra\n"
                             "Date %s Time 13-14-15  Pressure Interval: 5sec\n"
                             "N1 C35.1 T10.2 P3\n"
                             "N2 C35.2 T10.3 P4\n";
    struct Case {
        const char* date;
        const char* firstDate;
    } cases[] = {{"79-12-31", "2079-12-31"}, {"80-01-01", "1980-01-01"}};
    for (const auto& c : cases) {
        // snprintf puts the two-digit date into the %s; 400 bytes hold the whole body.
        char text[400];
        std::snprintf(text, sizeof text, body.c_str(), c.date);
        vyt::Data d;
        d.source = "old.txt";
        ASSERT_TRUE(vyt::parseConversion(text, d));
        EXPECT_EQ(d.source, "old.txt");
        EXPECT_TRUE(d.reconstructed);
        ASSERT_EQ(d.rowCount(), 2u);
        // Columns 4 and 5 are DATE and TIME, after COUNT, C, T and P. Row 1 is 13:14:15 + 5 s.
        EXPECT_EQ(d.text(0, 4), c.firstDate);
        EXPECT_EQ(d.text(0, 5), "13:14:15");
        EXPECT_EQ(d.text(1, 5), "13:14:20");
        // The two header lines made for the parse are gone; the note comes last.
        ASSERT_EQ(d.comments.size(), 3u);
        // The first line is kept verbatim, double blanks included.
        EXPECT_EQ(d.comments[0], "KV504 profile  Ser No 1234  extra");
        EXPECT_EQ(d.comments.back(),
                  "# Legacy Convert: row timestamps reconstructed from declared Date/Time and Interval; measurement "
                  "sequence order, not COUNT, sets elapsed time");
    }

    vyt::Data untouched;
    untouched.comments = {"x"};
    // A line with "Ser No" but no Date/Time header throws, while a line without a serial just
    // returns false. In both cases the comments already in Data stay.
    EXPECT_EQ(errorOf([&] { vyt::parseConversion("STD 5 Ser No 7\nN1 C3\n", untouched); }),
              "Legacy Convert requires an explicit Date/Time and whole-second Interval header");
    EXPECT_FALSE(vyt::parseConversion("CTD without serial\nN1 C3\n", untouched));
    EXPECT_EQ(untouched.comments, std::vector<std::string>{"x"});
}

TEST(FieldTable, StampsAndTimeText)
{
    struct Valid {
        const char* date;
        const char* time;
        std::int64_t seconds;
    } valid[] = {
        {"1900-01-01", "00:00:00", 0},
        {"1900-01-01", "00:00:01.999", 1},
        {"2000-02-29", "12:00:00", 3160814400},
        {"2199-12-31", "23:59:59", 9467107199},
    };
    // A stamp counts whole seconds from 1900-01-01 00:00:00. Fractions are dropped, not rounded:
    // 00:00:01.999 gives 1. unstamp writes no fraction, so only the first 8 time characters are
    // compared.
    for (const auto& v : valid) {
        EXPECT_EQ(vyt::stamp(v.date, v.time), v.seconds) << v.date;
        const auto [d, t] = vyt::unstamp(v.seconds);
        EXPECT_EQ(d, v.date);
        EXPECT_EQ(t, std::string(v.time).substr(0, 8));
    }
    // Rejected inputs: 1900 and 2100 have no 29 February, the day before 1900 is out of range,
    // April has 30 days, month 0 does not exist, and minute 60 is invalid.
    const char* invalid[][2] = {
        {"1900-02-29", "00:00:00"}, {"2100-02-29", "00:00:00"}, {"1899-12-31", "23:59:59"},
        {"2021-04-31", "00:00:00"}, {"2021-00-10", "00:00:00"}, {"2021-01-01", "12:60:00"},
    };
    for (const auto& i : invalid)
        EXPECT_EQ(errorOf([&] { vyt::stamp(i[0], i[1]); }),
                  std::string("Invalid calendar date/time: ") + i[0] + " " + i[1]);
    // timeText takes microseconds: 1500000 is 1.5 s, and 86400000000 is one day. Trailing zeros of
    // the fraction are dropped, and a whole second shows none.
    EXPECT_EQ(vyt::timeText(1500000), u"1900-01-01 00:00:01.5");
    EXPECT_EQ(vyt::timeText(86400000000 + 123), u"1900-01-02 00:00:00.000123");
    EXPECT_EQ(vyt::timeText(0), u"1900-01-01 00:00:00");
}

TEST(FieldTable, NumbersAndFormatting)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"35.1", true, 35.1}, {"-0.5", true, -0.5}, {"+12", true, 12}, {".5", true, 0.5}, {"5.", true, 5},
        {"1e3", true, 1000}, {"-1.5E-2", true, -0.015}, {"1e-400", true, 0}, {"1,5", false, 0},
        {"1e400", false, 0}, {"inf", false, 0}, {"nan", false, 0}, {"0x10", false, 0}, {" 1", false, 0},
        {"1 ", false, 0}, {"+-1", false, 0}, {"1e", false, 0}, {".", false, 0}, {"-", false, 0},
    };
    for (const auto& c : cases) {
        if (c.ok) {
            EXPECT_DOUBLE_EQ(vyt::number(c.text), c.value) << c.text;
        } else {
            EXPECT_EQ(errorOf([&] { vyt::number(c.text); }), std::string("Invalid numeric value: ") + c.text);
        }
    }
    // An empty text is "missing", not "invalid".
    EXPECT_EQ(errorOf([] { vyt::number(""); }), "Missing numeric value");

    struct Out {
        double v;
        const char* text;
    } outs[] = {
        {0.1, "0.1"}, {1e20, "1e+20"}, {0.00001, "1e-05"}, {123456789.123456789, "123456789.123457"},
        {1e15, "1e+15"}, {999999999999999.0, "999999999999999"}, {-0.0001, "-0.0001"}, {100, "100"}, {0, "0"},
    };
    for (const auto& o : outs) {
        EXPECT_EQ(vyt::fmt(o.v), o.text);
        char printf15[64];
        std::snprintf(printf15, sizeof printf15, "%.15g", o.v);
        // Every expected text is also checked against the C library's "%.15g".
        EXPECT_EQ(vyt::fmt(o.v), printf15);
    }
    EXPECT_EQ(errorOf([] { vyt::fmt(std::numeric_limits<double>::infinity()); }),
              "Calculation produced a non-finite value");
}

// Every magnitude, the values nearest the edges of the fast range, and values
// a hair either side of a tie at the fifteenth digit: the text is printf's.
TEST(FieldTable, FifteenDigitTextIsPrintfsForEveryValue)
{
    // A fixed seed makes every run draw the same values.
    std::mt19937_64 random(15);
    // The list holds the smallest subnormal, the smallest normal and the largest double, the
    // values where %g switches form, and exact binary values such as 12345678901.03125, whose
    // sixteenth digit is a true tie of 5.
    std::vector<double> values = {5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 1e-5, 1e14, 1e15,
                                  0.1, 0.5, 2.5, 12345678901.03125, 12345678901.09375, 1234567890123.4375,
                                  99999999999999.99, 99999999999999.95, 9.99999999999999e-6, 0.00009999999999999995};
    // Each pass pushes both neighbours of v, then steps v up one unit, covering four steps either
    // side of each edge.
    for (double v : {1e-5, 1e14, 1e-4, 1.0, 1e13})
        for (int step = 0; step < 4; ++step) {
            values.push_back(std::nextafter(v, 0.0));
            values.push_back(std::nextafter(v, 1e300));
            v = std::nextafter(v, 1e300);
        }
    // Each round adds a random bit pattern (finite only), a magnitude spread evenly in log between
    // 1e-8 and 1e17, a value in ±2000, and a tie with its two neighbours.
    for (int i = 0; i < 100000; ++i) {
        std::uint64_t bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        if (std::isfinite(any))
            values.push_back(any);
        values.push_back(std::pow(10.0, std::uniform_real_distribution<double>(-8, 17)(random)));
        values.push_back(std::uniform_real_distribution<double>(-2000, 2000)(random));
        // A tie at the fifteenth significant digit, exactly and one step away.
        const double digits = 1e14 + static_cast<double>(random() % 900000000000000ull);
        const double tie = (digits * 10 + 5) * std::pow(10.0, static_cast<int>(random() % 20) - 21);
        values.push_back(tie);
        values.push_back(std::nextafter(tie, 0.0));
        values.push_back(std::nextafter(tie, 1e300));
    }
    // Only the first 10 mismatches are reported. Hexfloat shows each value's exact bits.
    int failures = 0;
    for (double v : values) {
        for (double signedValue : {v, -v}) {
            char printf15[64];
            std::snprintf(printf15, sizeof printf15, "%.15g", signedValue);
            if (vyt::fmt(signedValue) != printf15 && ++failures <= 10)
                ADD_FAILURE() << std::hexfloat << signedValue << ": " << vyt::fmt(signedValue) << ", printf "
                              << printf15;
        }
    }
}

// A measured cell, however it is written, reads back as written, with the
// number the C library reads from it; plain decimals are kept in a compact
// form, so the forms at its edges are the ones to look at.
TEST(FieldTable, MeasuredCellsGiveBackTheirTextAndTheirNumber)
{
    // Edges of the compact form: 15 against 16 digits, 22 against 23 decimals, trailing and
    // leading zeros, signs, exponents, and texts no double holds exactly.
    const std::vector<std::string> texts = {
        "0", "-0", "0.0", "-0.000", "7", "35.1000", "-12.5", "0.5", "100", "1000000",
        "123456789012345",         // 15 digits
        "1234567890123456",        // 16
        "-12345678901234.5",       // 15 with a point
        "0.0000000000000000000001",   // 22 decimals
        "0.00000000000000000000001",  // 23
        "0.100000000000000000000",    // 21 decimals, trailing zeros
        "999999999999999.9",          // 16 digits
        "007", "00.5", "+5", "5.", ".5", "-.5", "1e5", "1E-3", "-1.5e+2", "12345678901234567890",
        "9007199254740993", "0.30000000000000004", "1e-400",
    };
    std::string file = "FIELDS: DATE;TIME;X\n";
    for (const auto& t : texts)
        file += "2021-01-01;00:00:00;" + t + "\n";
    file += "2021-01-01;00:00:00;\n";  // and an empty cell
    vyt::Data d;
    ASSERT_TRUE(vyt::parse(file, d));
    const vyt::Column& x = d.columns[2];
    ASSERT_EQ(x.size(), texts.size() + 1);
    std::string rows = "FIELDS: DATE;TIME;X\r\n";
    for (std::size_t r = 0; r < texts.size(); ++r) {
        EXPECT_EQ(x.text(r), texts[r]);
        // Bits are compared with memcmp, so "-0" must give negative zero and every text must round
        // exactly as strtod rounds it.
        const double expected = std::strtod(texts[r].c_str(), nullptr), got = x.number(r);
        EXPECT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << texts[r] << ": " << got << ", strtod " << expected;
        EXPECT_FALSE(x.empty(r));
        rows += "2021-01-01;00:00:00;" + texts[r] + "\r\n";
    }
    // The extra last row is the empty cell appended after the texts.
    EXPECT_TRUE(x.empty(texts.size()));
    EXPECT_EQ(x.text(texts.size()), "");
    EXPECT_EQ(x.emptyCells(), 1u);
    const std::string exported = vyt::output(d);
    // The export writes each measured cell's text back unchanged.
    EXPECT_EQ(exported.substr(exported.find("FIELDS")), rows + "2021-01-01;00:00:00;\r\n");
}

// Cells of one width, then of others, then empty: each reads back as pushed.
TEST(FieldTable, TextColumnsOfOneWidthAndOfMany)
{
    // Three 8-character cells come first, then a 10-character one, an empty one and a 1-character
    // one, so the cell width changes partway through.
    const std::vector<std::string> cells = {"12:00:00", "12:00:01", "12:00:02", "12:00:03.5", "", "x", "12:00:04", ""};
    vyt::Column column(vyt::Column::Kind::Text);
    std::vector<std::string> pushed;
    for (const auto& c : cells) {
        column.push(c);
        pushed.push_back(c);
        ASSERT_EQ(column.size(), pushed.size());
        // All earlier cells are re-read after every push, so a change in how cells are held must
        // keep them.
        for (std::size_t r = 0; r < pushed.size(); ++r)
            EXPECT_EQ(column.text(r), pushed[r]) << "after " << pushed.size() << " cells";
    }
    column.pushEmpty(2);
    EXPECT_EQ(column.size(), cells.size() + 2);
    // Two empties in cells plus two from pushEmpty make 4.
    EXPECT_EQ(column.emptyCells(), 4u);
    EXPECT_TRUE(column.empty(4));
    EXPECT_FALSE(column.empty(5));
    EXPECT_TRUE(column.empty(cells.size() + 1));
}

// The export handed over in pieces is the export text, whatever the sizes of
// its lines; a sink that refuses a piece is handed no more. A table of 12,000
// rows is written on one thread, one of 30,000 on several (where there are).
TEST(FieldTable, ExportInPiecesIsTheExportText)
{
    const struct {
        int rows;
        std::size_t morePiecesThan;
    } cases[] = {{12000, 3}, {30000, 4}};
    for (const auto& [rows, morePiecesThan] : cases) {
        SCOPED_TRACE(rows);
        vyt::Data d;
        vyt::addField(d, "DATE");
        vyt::addField(d, "TIME");
        vyt::addField(d, "Note", vyt::Column::Kind::Text);
        vyt::addField(d, "T");
        d.source = "/data/cast.txt";
        // The 300000-character comment is longer than one piece.
        d.comments = {"a comment", std::string(300000, 'c')};
        std::string expected =
            "\xEF\xBB\xBF# MEVO OV logger export 1.4.7\r\n# Source: /data/cast.txt\r\n# a comment\r\n# " +
            std::string(300000, 'c') + "\r\nFIELDS: DATE;TIME;Note;T\r\n";
        for (int r = 0; r < rows; ++r) {
            // A cell longer than a piece, once, in the middle of a row.
            const std::string note =
                r == 12345 % rows ? std::string(400000, 'n') : r % 3 ? "" : "note " + std::to_string(r);
            // The T text varies in length: r = 1234 gives "70.234".
            const std::string t = std::to_string(r % 97) + "." + std::to_string(r % 1000);
            vyt::addRow(d, std::vector<std::string>{"2021-05-03", "10:00:00", note, t});
            expected += "2021-05-03;10:00:00;" + note + ";" + t + "\r\n";
        }
        // Only row 7 of Sigma gets a value, so every other row ends in an empty cell.
        vyt::Column calculated = vyt::Column::calculated(d.rowCount());
        calculated.set(7, 1027.123456789012);
        vyt::append(d, "Sigma", std::move(calculated));
        // ";Sigma" goes before the FIELDS line's CRLF. The search restarts at line + 8, past that
        // moved CRLF, so the loop starts at row 0's line end.
        const std::size_t line = expected.find("\r\n", expected.find("FIELDS"));
        expected.insert(line, ";Sigma");
        for (std::size_t at = expected.find("\r\n", line + 8), r = 0; at != std::string::npos;
             at = expected.find("\r\n", at + 2), ++r) {
            // 1027.123456789012 shown to 15 significant digits is 1027.12345678901.
            const std::string cell = r == 7 ? ";1027.12345678901" : ";";
            expected.insert(at, cell);
            at += cell.size();
        }

        std::vector<std::string> pieces;
        // A sink returning true asks for every piece, and output then returns true.
        EXPECT_TRUE(vyt::output(d, [&](std::string_view piece) {
            pieces.emplace_back(piece);
            return true;
        }));
        std::string joined;
        std::size_t largeOnes = 0;
        for (const auto& p : pieces) {
            joined += p;
            EXPECT_FALSE(p.empty());
            // Pieces over 256 KiB plus 256 bytes are counted.
            largeOnes += p.size() > 256 * 1024 + 256;
        }
        EXPECT_EQ(joined, expected);
        EXPECT_EQ(vyt::output(d), expected);
        EXPECT_GT(pieces.size(), morePiecesThan);
        EXPECT_LE(largeOnes, 2u);  // the long comment's piece and the long cell

        std::size_t handed = 0;
        // The sink refuses the second piece. output returns false and hands over no third piece.
        EXPECT_FALSE(vyt::output(d, [&](std::string_view) { return ++handed < 2; }));
        EXPECT_EQ(handed, 2u);
    }
}

TEST(FieldTable, SplitTrimAndColumnOperations)
{
    // Empty parts are kept, and an empty text gives one empty part.
    EXPECT_EQ(vyt::split(";a;", ';'), (std::vector<std::string>{"", "a", ""}));
    EXPECT_EQ(vyt::split("", ';'), std::vector<std::string>{""});
    // Each part is trimmed of blanks, tabs and CR.
    EXPECT_EQ(vyt::split(" x \t;\r y", ';'), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(platform::trim(" \t\r\n a b \n", platform::kBlanksAndLineEnds), "a b");

    vyt::Data d = tabletest::make({"DATE", "TIME", "C", "T", "P", "S"}, {{"2021-01-01", "00:00:00", "35", "10", "1", ""},
                                                                         {"2021-01-01", "00:00:01", "36", "11", "2", "30"}});
    EXPECT_EQ(vyt::index(d, "T"), 3);
    // Field lookup is case-sensitive: "t" is not T.
    EXPECT_EQ(vyt::index(d, "t"), -1);
    EXPECT_TRUE(vyt::complete(d, "C"));
    EXPECT_FALSE(vyt::complete(d, "S"));
    EXPECT_FALSE(vyt::complete(d, "X"));
    // canSal holds here and turns false once C is removed.
    EXPECT_TRUE(vyt::canSal(d));
    EXPECT_FALSE(vyt::hasValue(d, 0, "S"));
    EXPECT_TRUE(vyt::hasValue(d, 1, "S"));
    EXPECT_DOUBLE_EQ(vyt::val(d, 1, "S"), 30);
    EXPECT_EQ(errorOf([&] { vyt::val(d, 0, "S"); }), "Missing numeric value");
    EXPECT_EQ(errorOf([&] { vyt::val(d, 0, "X"); }), "Missing field: X");

    // The helper builds a calculated column by pushing each value.
    const auto cells = [](std::vector<double> values) {
        vyt::Column c = vyt::Column::calculated(0);
        for (double v : values)
            c.push(v);
        return c;
    };
    // One value against two rows is refused, and so is a name already used, even by a measured
    // field.
    EXPECT_EQ(errorOf([&] { vyt::append(d, "X", cells({1})); }), "Calculated column row count mismatch: X");
    EXPECT_EQ(errorOf([&] { vyt::append(d, "T", cells({1, 2})); }),
              "Calculated field already exists: T. Keep the existing field or start from the original input file.");
    vyt::append(d, "X", cells({1, 2}));
    EXPECT_EQ(d.columns.back().text(1), "2");
    vyt::removeField(d, "C");
    // Removing a field that does not exist changes nothing.
    vyt::removeField(d, "absent");
    EXPECT_EQ(d.fields, (std::vector<std::string>{"DATE", "TIME", "T", "P", "S", "X"}));
    // With C removed, the columns shift left, and X's calculated 1 reads back as "1".
    EXPECT_EQ(tabletest::row(d, 0), (std::vector<std::string>{"2021-01-01", "00:00:00", "10", "1", "", "1"}));
    EXPECT_FALSE(vyt::canSal(d));
}

TEST(FieldTable, FieldLabels)
{
    EXPECT_EQ(vyt::fieldLabel("T"), u"T - Temperature (\u00B0C, Celsius)");
    EXPECT_EQ(vyt::fieldLabel("S_from_C"), u"S_from_C - Salinity");
    // Par_umol_m2_s gets a label without its own name in front, unlike the others.
    EXPECT_EQ(vyt::fieldLabel("Par_umol_m2_s"), u"PAR (\u00B5mol photons/m\u00B2/s)");
    EXPECT_EQ(vyt::fieldLabel("M1_OF"), u"M1_OF - Fluorescence (\u00B5g/L)");
    EXPECT_EQ(vyt::fieldLabel("M2_Delta_seconds"), u"M2_Time difference (seconds)");
    // An unknown name is its own label, converted from UTF-8.
    EXPECT_EQ(vyt::fieldLabel("Temp\xC3\xA9"), u"Temp\u00E9");
}

TEST(FieldTable, ReadFileLimitsAndFailures)
{
    kvtest::TempDir dir("vyt-read");
    // 20971520 bytes is exactly 20 MB and is read. One byte more is refused with a message that
    // differs from parse's.
    const std::string exact(20971520, 'a');
    kvtest::writeFileBytes(dir / "exact.txt", exact);
    EXPECT_EQ(vyt::readFile(dir / "exact.txt").size(), exact.size());
    kvtest::writeFileBytes(dir / "over.txt", exact + "b");
    EXPECT_EQ(errorOf([&] { vyt::readFile(dir / "over.txt"); }), "Import supports files up to 20 MB");
    kvtest::writeFileBytes(dir / "bytes.txt", std::string("a\0b\r\n\xFF", 6));
    // Bytes come back untouched: the NUL, the CR and 0xFF are neither converted nor stripped.
    EXPECT_EQ(vyt::readFile(dir / "bytes.txt"), std::string("a\0b\r\n\xFF", 6));
    EXPECT_EQ(errorOf([&] { vyt::readFile(dir / "missing.txt"); }), "Cannot read selected file");
    // A missing file and a directory give the same message.
    EXPECT_EQ(errorOf([&] { vyt::readFile(dir.path()); }), "Cannot read selected file");
}

} // namespace
