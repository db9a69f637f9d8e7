// Reading merge input: the header search over three delimiters, quoted cells,
// comments, the logger-text fallback, validation and the row-time index.
#include "extension/import/merge_reader.h"
#include "table_rows.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Cells = std::vector<std::string>;

// Runs the parse and returns the runtime_error message, or "(no error)" when it succeeds, so a
// case can compare one string whether the input is accepted or refused; exceptions of other types
// still reach the test.
std::string errorOf(const std::string& text)
{
    try {
        vytmerge::parse(text, "in.csv");
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(MergeReader, HeaderSearchFindsTheDelimiterAndKeepsTheRest)
{
    // Each case is one whole input text; name labels the failure through SCOPED_TRACE, comments
    // are the lines set aside before or among the rows, and rows is the table as tabletest::rows
    // reads it back.
    struct Case {
        const char* name;
        std::string text;
        Cells fields;
        Cells comments;
        std::vector<Cells> rows;
    } cases[] = {
        {"semicolon; a comma stays inside the cell", "DATE;TIME;T\n2024-05-01;12:00:00.5;10,5\n",
         {"DATE", "TIME", "T"}, {}, {{"2024-05-01", "12:00:00.5", "10,5"}}},
        {"comma after the semicolon split gave one cell; names keep their case",
         "Date,Time,Temp\n2024-05-01,12:00:00,4\n", {"Date", "Time", "Temp"}, {}, {{"2024-05-01", "12:00:00", "4"}}},
        {"tab", "Dato\tTid\tX\n2024-05-01\t12:00:00\t1\n", {"Dato", "Tid", "X"}, {}, {{"2024-05-01", "12:00:00", "1"}}},
        {"FIELDS prefix", "FIELDS: DATE;TIME;C\n2024-05-01;12:00:00;3\n", {"DATE", "TIME", "C"}, {}, {{"2024-05-01", "12:00:00", "3"}}},
        {"lines before the header are comments, unchanged; blanks too",
         "Logger 7  \n   \nFIELDS: X;Y\nDATE;TIME\n2024-05-01;12:00:00\n", {"DATE", "TIME"},
         {"Logger 7  ", "   ", "FIELDS: X;Y"}, {{"2024-05-01", "12:00:00"}}},
        {"a '#' line whose own cells name DATE and TIME is the header",
         "# remark;DATE;TIME\n1;2024-05-01;12:00:00\n", {"# remark", "DATE", "TIME"}, {}, {{"1", "2024-05-01", "12:00:00"}}},
        {"'# DATE;TIME' is not: the '#' shares the first cell",
         "# DATE;TIME\nDATE;TIME\n2024-05-01;12:00:00\n", {"DATE", "TIME"}, {"# DATE;TIME"}, {{"2024-05-01", "12:00:00"}}},
        {"'End of data' is skipped and reading goes on; '#' rows are comments",
         "DATE;TIME\n2024-05-01;12:00:00\nEnd of data\n# note\n2024-05-01;12:00:01\n", {"DATE", "TIME"}, {"# note"},
         {{"2024-05-01", "12:00:00"}, {"2024-05-01", "12:00:01"}}},
        {"BOM and CR LF read like LF", "\xEF\xBB\xBF" "DATE;TIME\r\n2024-05-01;12:00:00\r\n\r\n", {"DATE", "TIME"}, {},
         {{"2024-05-01", "12:00:00"}}},
        {"the last of several date columns wins; quoted header cells", "DATE;\"TIME\";\" date \";X\n2024-05-01;12:00:00;2024-05-02;1\n",
         {"DATE", "TIME", " date ", "X"}, {}, {{"2024-05-01", "12:00:00", "2024-05-02", "1"}}},
    };
    // Every case is parsed under the same source path, so the loop also checks that the path is
    // kept exactly as given and that no case is marked reconstructed, since each one carries its
    // own DATE and TIME cells.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const vyt::Data d = vytmerge::parse(c.text, "/data/in.csv");
        EXPECT_EQ(d.fields, c.fields);
        EXPECT_EQ(d.comments, c.comments);
        EXPECT_EQ(tabletest::rows(d), c.rows);
        EXPECT_EQ(d.source, "/data/in.csv");
        EXPECT_FALSE(d.reconstructed);
    }
    // Case 9 has DATE at column 0, TIME at 1 and " date " at 2; the expected pair (2, 1) shows
    // that the lower-case, space-padded name still counts as a date column and, being later, wins
    // over column 0.
    EXPECT_EQ(vytmerge::dateColumns(vytmerge::parse(cases[9].text, "x")), std::make_pair(2, 1));
}

TEST(MergeReader, SplitsQuotedCells)
{
    struct Case {
        std::string line;
        // Besides the errors, the cases pin these rules: a doubled quote inside quotes gives one
        // quote, spaces outside quotes are trimmed but kept inside them, a quote after other text
        // is literal, a trailing delimiter adds an empty cell, and an empty line is one empty
        // cell.
        Cells cells;       // empty: an error
        const char* error;
    } cases[] = {
        {"\"a;b\";c", {"a;b", "c"}, nullptr},
        {"\"x\"\"y\";z", {"x\"y", "z"}, nullptr},
        {"  \"q\"  ;  r  ", {"q", "r"}, nullptr},
        {"\" keep \";x", {" keep ", "x"}, nullptr},
        {"ab\"c;d", {"ab\"c", "d"}, nullptr},
        {"a;", {"a", ""}, nullptr},
        {"", {""}, nullptr},
        {"\"a\"b;c", {}, "Unexpected text after quoted CSV cell"},
        {"\"a\" \"b\"", {}, "Unexpected text after quoted CSV cell"},
        {"\"open;c", {}, "Multiline or unclosed quoted CSV cells are not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        if (!c.error) {
            EXPECT_EQ(vytmerge::csv(c.line, ';'), c.cells);
            continue;
        }
        try {
            vytmerge::csv(c.line, ';');
            // Reached only when a case that expects an error split without throwing.
            ADD_FAILURE() << "split";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
    // The error of a data row ends the reading.
    EXPECT_EQ(errorOf("DATE;TIME;X\n2024-05-01;12:00:00;\"1\"x\n"), "Unexpected text after quoted CSV cell");
    // An unclosed quote in a data row fails the whole parse; it is not continued onto the next
    // line.
    EXPECT_EQ(errorOf("DATE;TIME;X\n2024-05-01;12:00:00;\"1\n"), "Multiline or unclosed quoted CSV cells are not supported");
}

TEST(MergeReader, RefusesBadTablesWithTheirMessage)
{
    // DATE and TIME plus F2 to F399 make exactly 400 fields, the highest count accepted; one more
    // ";G" makes 401 and is refused.
    std::string fields400 = "DATE;TIME", row400 = "2024-05-01;12:00:00";
    for (int i = 2; i < 400; ++i) {
        fields400 += ";F" + std::to_string(i);
        row400 += ";1";
    }
    // Exactly 200000 data rows, the highest count accepted; one more row is refused, and a header
    // with no rows is refused too.
    std::string rows200k = "DATE;TIME\n";
    for (int i = 0; i < 200000; ++i)
        rows200k += "2024-05-01;12:00:00\n";

    // The remaining cases show more rules: field names are trimmed and compared with case ("T" and
    // "t" may coexist, " T" may not), a spaces-only line after the data is a row, "End of data "
    // with a trailing space is not skipped, dates need two-digit months, 2023-02-29 fails because
    // 2023 has no leap day, a seventh fractional digit is refused unless it is zero, and 20971521
    // bytes is one byte over 20 × 1048576.
    struct Case {
        std::string text;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {fields400 + "\n" + row400 + "\n", nullptr},
        {fields400 + ";G\n" + row400 + ";1\n", "Merge needs 1-400 fields and 1-200000 rows"},
        {rows200k, nullptr},
        {rows200k + "2024-05-01;12:00:00\n", "Merge needs 1-400 fields and 1-200000 rows"},
        {"DATE;TIME\n", "Merge needs 1-400 fields and 1-200000 rows"},
        {"DATE;TIME;T;T\n2024-05-01;12:00:00;1;2\n", "Empty or duplicate field: T"},
        {"DATE;TIME;T;t; T\n2024-05-01;12:00:00;1;2;3\n", "Empty or duplicate field: T"},  // trimmed: T again
        {"DATE;TIME;T;t\n2024-05-01;12:00:00;1;2\n", nullptr},
        {"DATE;TIME;;X\n2024-05-01;12:00:00;1;2\n", "Empty or duplicate field: "},
        {"DATE;TIME;X\n2024-05-01;12:00:00;1\n   \n", "Row 2: field count differs from header"},
        {"DATE;TIME\n2024-05-01;12:00:00\nEnd of data \n", "Row 2: field count differs from header"},
        {"DATE;TIME\n2024-5-01;12:00:00\n", "Row 1: Invalid DATE/TIME: 2024-5-01 12:00:00"},
        {"DATE;TIME\n2024-05-01;12:00:00\n2023-02-29;12:00:00\n", "Row 2: Invalid calendar date/time: 2023-02-29 12:00:00"},
        {"DATE;TIME\n2024-05-01;12:00:00.0000001\n", "Row 1: Time precision greater than one microsecond is not supported"},
        {"DATE;TIME\n2024-05-01;12:00:00.0000010\n", nullptr},
        {"just some words\nand more\n", "No DATE/TIME header found"},
        {"RTA370\nDATE: 2021-05-03 TIME: 12:00:00 INTERVAL_S: 10\nN1 C35.1 T10.2 P3\n",
         "Merge requires explicit row timestamps, not reconstructed times"},
        {std::string(20971521, 'x'), "Merge supports files up to 20 MB each"},
    };
    for (const auto& c : cases) {
        // Only the first 60 characters are traced, because some texts run to megabytes.
        SCOPED_TRACE(c.text.substr(0, 60));
        EXPECT_EQ(errorOf(c.text), c.error ? c.error : "(no error)");
    }
}

TEST(MergeReader, LoggerTextWithItsOwnTimesIsRead)
{
    // The first line has no date and stays a comment; each later line gives a COUNT and a T cell
    // from its N and T items, with DATE and TIME appended as the last two fields.
    const vyt::Data d = vytmerge::parse("RTA370 Ser No 12\n2021-05-03 12:00:00 N1 T10.2\n2021-05-03 12:00:10 N2 T10.4\n",
                                        "/in/log.txt");
    EXPECT_EQ(d.fields, (Cells{"COUNT", "T", "DATE", "TIME"}));
    ASSERT_EQ(d.rowCount(), 2u);
    EXPECT_EQ(d.comments, Cells{"RTA370 Ser No 12"});
    EXPECT_EQ(d.source, "/in/log.txt");
    // The two lines are ten seconds apart, and row times are in microseconds: 10 × 1000000.
    EXPECT_EQ(vytmerge::times(d).byRow[1] - vytmerge::times(d).byRow[0], 10000000);
}

TEST(MergeReader, RowTimesInMicrosecondsWithASortedIndex)
{
    const vyt::Data d = vytmerge::parse(
        "DATE;TIME\n"
        "1900-01-01;00:00:01.5\n"      // row 0
        "1900-01-01;00:00:00.000001\n" // row 1
        "1900-01-01;00:00:01.5\n"      // row 2, same time as row 0
        "1900-01-01;00:00:00.1234560\n" // row 3: a seventh digit that is zero
        "1900-01-01;00:00:00\n",        // row 4
        "x");
    const vytmerge::Times t = vytmerge::times(d);
    // Times count from 1900-01-01 00:00:00, which reads as 0; 00:00:01.5 gives 1500000, and the
    // zero seventh digit of row 3 is accepted and dropped, giving 123456.
    EXPECT_EQ(t.byRow, (std::vector<std::int64_t>{1500000, 1, 1500000, 123456, 0}));
    // The index holds (time, row) pairs in time order; rows 0 and 2 share 1500000 and keep their
    // row order.
    const std::vector<std::pair<std::int64_t, std::uint32_t>> sorted = {
        {0, 4}, {1, 1}, {123456, 3}, {1500000, 0}, {1500000, 2}};
    EXPECT_EQ(t.sorted, sorted);
}

} // namespace
