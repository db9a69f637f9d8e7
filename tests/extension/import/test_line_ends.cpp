// The import's readers of outside text (logger text and field tables, the
// older CTD/STD form, the native field format and its side file, merge input)
// read a file alike whatever its line ends: CR LF, LF, CR, LF CR and CR CR LF,
// with or without a line end after the last line.
#include "extension/import/merge_reader.h"
#include "extension/import/native.h"
#include "seawater_host.h"
#include "support/line_ends.h"
#include "support/temp_dir.h"
#include "table_rows.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using convtest::errorOf;

std::string joined(const std::vector<std::string>& parts)
{
    std::string s;
    for (std::size_t i = 0; i < parts.size(); ++i)
        s += (i ? "|" : "") + parts[i];
    return s;
}

// A table as text: its fields, comments, rows, air pressure and whether its
// times were reconstructed.
std::string described(const vyt::Data& d)
{
    std::string s = "fields " + joined(d.fields) + "\ncomments " + joined(d.comments) + "\n";
    for (const auto& row : tabletest::rows(d))
        s += "row " + joined(row) + "\n";
    s += "air pressure " + vyt::fmt(d.airPressure) + (d.reconstructed ? ", times reconstructed" : "");
    return s;
}

// What a reader makes of a text: the table, or its refusal.
std::string readWith(const std::function<bool(const std::string&, vyt::Data&)>& reader, const std::string& text)
{
    vyt::Data d;
    bool read = false;
    const std::string error = errorOf([&] { read = reader(text, d); });
    if (error != "(no error)")
        return "error: " + error;
    return read ? described(d) : "not recognised";
}

} // namespace

TEST(ImportLineEnds, EveryReaderReadsEachFormAsItsCrLfForm)
{
    const auto loggerText = [](const std::string& t, vyt::Data& d) { return vyt::parse(t, d); };
    struct Reader {
        const char* name;
        std::function<bool(const std::string&, vyt::Data&)> read;
        std::string crlfText;
        std::string expected;  // what the CR LF form gives, worked out from the format by hand
    } readers[] = {
        {"logger text: FIELDS table", loggerText,
         "\xEF\xBB\xBFRTA370 Ser No 77 AP1013.25\r\n"
         "\r\n"
         "FIELDS: DATE;TIME;C;T\r\n"
         "2024-05-01;12:00:00;40;12\r\n"
         "\r\n"
         "# note\r\n"
         "End of data\r\n"
         "2024-05-01;12:00:10.5; ;12.5\r\n",
         "fields DATE|TIME|C|T\ncomments RTA370 Ser No 77 AP1013.25|# note\n"
         "row 2024-05-01|12:00:00|40|12\nrow 2024-05-01|12:00:10.5||12.5\nair pressure 1013.25"},
        {"logger text: Full measurements", loggerText,
         "RTA370\r\n"
         "DATE: 2021-05-03 TIME: 12:00:00 INTERVAL_S: 10\r\n"
         "N1 C35.1 T10.2 P3\r\n"
         "\r\n"
         "N2 C35.2 T10.3 P4\r\n"
         "2021-05-03 12:00:25 N3 C35.3 T10.4 P5\r\n",
         "fields COUNT|C|T|P|DATE|TIME\ncomments RTA370|DATE: 2021-05-03 TIME: 12:00:00 INTERVAL_S: 10\n"
         "row 1|35.1|10.2|3|2021-05-03|12:00:00\nrow 2|35.2|10.3|4|2021-05-03|12:00:10\n"
         "row 3|35.3|10.4|5|2021-05-03|12:00:25\nair pressure 0, times reconstructed"},
        {"older CTD/STD header form", [](const std::string& t, vyt::Data& d) { return vyt::parseConversion(t, d); },
         "CTD KV504 Ser No 12 Cast 3\r\n"
         "Date 21-05-03 Time 12-00-00 Interval: 5sec\r\n"
         "N1 C35.1 T10.2 P3\r\n"
         "N2 C35.2 T10.3 P4\r\n",
         "fields COUNT|C|T|P|DATE|TIME\ncomments CTD KV504 Ser No 12 Cast 3|Date 21-05-03 Time 12-00-00 Interval: 5sec|"
         "# Legacy Convert: row timestamps reconstructed from declared Date/Time and Interval; measurement sequence "
         "order, not COUNT, sets elapsed time\n"
         "row 1|35.1|10.2|3|2021-05-03|12:00:00\nrow 2|35.2|10.3|4|2021-05-03|12:00:05\n"
         "air pressure 0, times reconstructed"},
        {"native field format", [](const std::string& t, vyt::Data& d) { return vytnative::parse(t, d); },
         "# exported AP990\r\n"
         "FIELDS: DATE;TIME;PAR;T\r\n"
         "\r\n"
         "2024-05-01;12:00:00.25;1.5;\r\n"
         "# late\r\n"
         "End of data\r\n"
         "2024-05-01;12:00:01;;3\r\n",
         "fields DATE|TIME|Par|T\ncomments # exported AP990|# late\n"
         "row 2024-05-01|12:00:00.25|1.5|\nrow 2024-05-01|12:00:01||3\nair pressure 990"},
        {"merge input: delimited",
         [](const std::string& t, vyt::Data& d) {
             d = vytmerge::parse(t, "in.csv");
             return true;
         },
         "Logger export\r\n"
         "\r\n"
         "\"Date\";Time;Temp\r\n"
         "2024-05-01;12:00:00.5;\"10;5\"\r\n"
         "# note\r\n"
         "\r\n"
         "End of data\r\n"
         "2024-05-01;12:00:01;11\r\n",
         "fields Date|Time|Temp\ncomments Logger export|# note\n"
         "row 2024-05-01|12:00:00.5|10;5\nrow 2024-05-01|12:00:01|11\nair pressure 0"},
        {"merge input: logger text",
         [](const std::string& t, vyt::Data& d) {
             d = vytmerge::parse(t, "in.txt");
             return true;
         },
         "RTA370\r\n"
         "2024-05-01 12:00:00 N1 T10.2\r\n"
         "\r\n"
         "2024-05-01 12:00:01 N2 T10.3\r\n",
         "fields COUNT|T|DATE|TIME\ncomments RTA370\n"
         "row 1|10.2|2024-05-01|12:00:00\nrow 2|10.3|2024-05-01|12:00:01\nair pressure 0"},
    };
    for (const auto& r : readers) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(readWith(r.read, r.crlfText), r.expected);
        for (const auto& form : kvtest::lineEndForms(r.crlfText))
            EXPECT_EQ(readWith(r.read, form.text), r.expected) << form.name;
    }
}

// A native dataset's side file that went through a transfer changing its line
// ends still belongs to its .KV5 (which no transfer touches) and gives the set
// its fields.
TEST(ImportLineEnds, TheSideFileLoadsInEveryForm)
{
    const std::string source =
        "RTA370 Ser No 77 AP1013.25\r\n"
        "FIELDS: DATE;TIME;C;T;P\r\n"
        "2024-05-01;12:00:00;40;12;20\r\n"
        "2024-05-01;12:00:10.5;;12.5;21\r\n";
    vyt::Data table;
    ASSERT_TRUE(vytnative::parse(source, table));
    const vytnative::Files files = vytnative::project(table, source, convtest::terminalFormula);
    const std::string sideFile = vytnative::sideFileHeader(files.kv5) + "\r\n" + source;

    kvtest::TempDir dir("side-file");
    const std::string base = (dir / "cast").string();
    kvtest::writeFileBytes(base + ".KV5", files.kv5);
    const auto load = [&](const std::string& side) {
        kvtest::writeFileBytes(base + ".KF5", side);
        const std::string error =
            errorOf([&] { vytnative::loadNativeSet(base, convtest::terminalFormula); });
        const vytnative::State& s = vytnative::state();
        std::string got = error == "(no error)" ? "" : "error: " + error + "\n";
        return got + (s.active ? described(s.data) : "not active");
    };

    // The file as written: the source's fields, and those computed on load.
    const std::string written = load(sideFile);
    const vytnative::State& s = vytnative::state();
    ASSERT_TRUE(s.active) << written;
    EXPECT_EQ(s.data.fields, (std::vector<std::string>{"DATE", "TIME", "C", "T", "P", "S_from_C",
                                                       "Sound_velocity_VYT_m_s", "Density_anomaly_VYT_kg_m3"}));
    EXPECT_EQ(s.data.comments, std::vector<std::string>{"RTA370 Ser No 77 AP1013.25"});
    ASSERT_EQ(s.data.rowCount(), 2u);
    EXPECT_EQ(convtest::column(s.data, "TIME", 1), "12:00:10.5");

    for (const auto& form : kvtest::lineEndForms(sideFile))
        EXPECT_EQ(load(form.text), written) << form.name;
    vytnative::nativeEvent11();
}
