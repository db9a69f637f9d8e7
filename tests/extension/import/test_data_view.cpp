// The data window's logic: its status line, column widths, plot choices,
// Export all fields into a new file only, and what the plot draws.
#include "extension/import/data_view.h"
#include "extension/import/new_file.h"
#include "extension/import/vyt_text.h"
#include "platform/prompt.h"
#include "support/temp_dir.h"

#include "table_rows.h"

#include <gtest/gtest.h>

#include "support/error_of.h"

#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <sys/resource.h>

namespace {

platform::ScriptedPrompt& scripted() { return static_cast<platform::ScriptedPrompt&>(platform::prompt()); }

using kvtest::errorOf;

vyt::Data cast()
{
    vyt::Data d = tabletest::make({"DATE", "TIME", "COUNT", "Par", "T", "M1_DATE", "M1_separator", "OX"},
                                  {{"2024-05-01", "12:00:00", "1", "5", "10.5", "2024-05-01", "-", ""},
                                   {"2024-05-01", "12:00:10", "2", "6", "", "", "", ""},
                                   {"2024-05-01", "12:00:20", "3", "7", "8.25", "2024-05-01", "-", ""}});
    d.source = "/data/cast.2.txt";
    return d;
}

TEST(DataView, StatusWidthsAndPlotChoices)
{
    vyt::View v = vyt::makeView(cast(), "/data/cast.2.txt", true);
    EXPECT_EQ(vyt::utf8(vyt::statusText(v)), "3 measurements - original row times");
    v.table.reconstructed = true;
    EXPECT_EQ(vyt::utf8(vyt::statusText(v)), "3 measurements - header-derived times");

    // 7 pixels a label character plus 16, between 95 and 215.
    EXPECT_EQ(vyt::columnWidth("ABC"), 95);                   // 37
    EXPECT_EQ(vyt::columnWidth("ABCDEFGHIJK"), 95);           // 93
    EXPECT_EQ(vyt::columnWidth("ABCDEFGHIJKL"), 100);
    EXPECT_EQ(vyt::columnWidth("OX"), 7 * 16 + 16);           // its label "OX - MEVO275 (%)"
    EXPECT_EQ(vyt::columnWidth("T"), 215);                    // "T - Temperature (°C, Celsius)": 219
    EXPECT_EQ(vyt::columnWidth(std::string(40, 'x')), 215);

    // Dates, times and separators are not offered; T comes first.
    EXPECT_EQ(vyt::plotChoices(v.table), (std::vector<int>{2, 3, 4, 7}));
    EXPECT_EQ(v.plotField, 4);
    vyt::removeField(v.table, "T");
    EXPECT_EQ(vyt::defaultPlotField(v.table), 3);  // Par
    vyt::removeField(v.table, "Par");
    EXPECT_EQ(vyt::defaultPlotField(v.table), 2);  // the first choice
    EXPECT_EQ(vyt::defaultPlotField(tabletest::make({"DATE", "TIME"}, {{"2024-05-01", "12:00:00"}})), -1);

    EXPECT_EQ(vyt::exportName(v), "/data/cast.2_VYT.txt");
    v.sourceName = "/data/cast";
    EXPECT_EQ(vyt::exportName(v), "/data/cast_VYT.txt");
}

TEST(DataView, ExportAllFieldsWritesANewFileOnly)
{
    kvtest::TempDir dir;
    vyt::View v = vyt::makeView(cast(), (dir / "cast.txt").string(), true);
    scripted().clear();
    scripted().messages.clear();

    // Cancel writes nothing and says nothing.
    scripted().push("cancel");
    EXPECT_FALSE(vyt::exportAllFields(v));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    ASSERT_EQ(scripted().asked, std::vector<std::string>{"Export all fields to a new file"});
    EXPECT_TRUE(scripted().messages.empty());

    // A new name gets the field export text and the notice.
    const auto out = dir / "cast_VYT.txt";
    scripted().clear();
    scripted().messages.clear();
    scripted().push(out.string());
    scripted().push("ok");
    EXPECT_TRUE(vyt::exportAllFields(v));
    EXPECT_EQ(kvtest::readFileBytes(out),
              "\xEF\xBB\xBF# MEVO OV logger export 1.4.7\r\n# Source: /data/cast.2.txt\r\n"
              "FIELDS: DATE;TIME;COUNT;Par;T;M1_DATE;M1_separator;OX\r\n"
              "2024-05-01;12:00:00;1;5;10.5;2024-05-01;-;\r\n2024-05-01;12:00:10;2;6;;;;\r\n"
              "2024-05-01;12:00:20;3;7;8.25;2024-05-01;-;\r\n");
    ASSERT_EQ(scripted().messages.size(), 1u);
    EXPECT_EQ(scripted().messages[0].text, "All fields and metadata were exported.");
    EXPECT_EQ(scripted().messages[0].caption, "MEVO OV");

    // The same name again is refused and the file stays as it was.
    kvtest::writeFileBytes(out, "keep me");
    scripted().clear();
    scripted().messages.clear();
    scripted().push(out.string());
    EXPECT_EQ(errorOf([&] { vyt::exportAllFields(v); }),
              "Cannot create output. Choose a new filename; existing files are never overwritten.");
    EXPECT_EQ(kvtest::readFileBytes(out), "keep me");

    // A name that cannot be made for another reason: that reason is said.
    const auto underFile = out / "cast_VYT.txt";
    scripted().clear();
    scripted().push(underFile.string());
    EXPECT_EQ(errorOf([&] { vyt::exportAllFields(v); }), "Cannot create " + underFile.string() + ": Not a directory");
    EXPECT_EQ(kvtest::readFileBytes(out), "keep me");
}

// The export goes to its new file piece by piece. Whatever stops it - the
// producer, a refused write, an exception - leaves no file behind; a complete
// one is the pieces in order.
TEST(DataView, ExportWrittenPieceByPieceLeavesNoPartialFile)
{
    namespace newfile = vyt::newfile;
    kvtest::TempDir dir;
    const auto out = dir / "export.txt";
    const std::string piece(100000, 'p');
    const auto pieces = [&](int count) {
        return [&, count](const newfile::PieceSink& sink) {
            for (int i = 0; i < count; ++i)
                if (!sink(piece + std::to_string(i)))
                    return false;
            return true;
        };
    };

    EXPECT_EQ(newfile::write(out, pieces(5)), newfile::Result::Written);
    std::string expected;
    for (int i = 0; i < 5; ++i)
        expected += piece + std::to_string(i);
    EXPECT_EQ(kvtest::readFileBytes(out), expected);
    // An existing name is never replaced, and the producer is not asked.
    bool asked = false;
    EXPECT_EQ(newfile::write(out, [&](const newfile::PieceSink&) { return asked = true; }),
              newfile::Result::CannotCreate);
    EXPECT_FALSE(asked);
    EXPECT_EQ(kvtest::readFileBytes(out), expected);

    const auto gone = dir / "gone.txt";
    EXPECT_EQ(newfile::write(gone,
                             [&](const newfile::PieceSink& sink) {
                                 sink(piece);
                                 return false;
                             }),
              newfile::Result::Stopped);
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_THROW(newfile::write(gone,
                                [&](const newfile::PieceSink& sink) -> bool {
                                    sink(piece);
                                    throw std::runtime_error("no more");
                                }),
                 std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(gone));

    // A write the system refuses (here: beyond this process's file size limit).
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 250000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int handed = 0;
    const newfile::Result refused = newfile::write(gone, [&](const newfile::PieceSink& sink) {
        for (int i = 0; i < 5; ++i, ++handed)
            if (!sink(piece))
                return false;
        return true;
    });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(refused, newfile::Result::WriteFailed);
    EXPECT_EQ(handed, 2);  // the third piece crosses the limit
    EXPECT_FALSE(std::filesystem::exists(gone));
}

TEST(DataView, PlotPointsBreaksAndTexts)
{
    vyt::View v = vyt::makeView(cast(), "cast.txt", false);
    vyt::Plot p = vyt::plot(v);  // T: 10.5, gap, 8.25
    ASSERT_TRUE(p.drawn);
    const double t0 = static_cast<double>(vyt::stamp("2024-05-01", "12:00:00"));
    EXPECT_EQ(p.times, (std::vector<double>{t0, t0 + 10, t0 + 20}));
    ASSERT_EQ(p.values.size(), 3u);
    EXPECT_EQ(p.values[0], 10.5);
    EXPECT_TRUE(std::isnan(p.values[1]));  // an empty cell breaks the line
    EXPECT_EQ(p.values[2], 8.25);
    EXPECT_EQ(p.minTime, t0);
    EXPECT_EQ(p.maxTime, t0 + 20);  // the range of the points with a value
    EXPECT_EQ(p.minValue, 8.25);
    EXPECT_EQ(p.maxValue, 10.5);
    EXPECT_EQ(vyt::utf8(p.header), "T - Temperature (\xC2\xB0" "C, Celsius)    8.25 .. 10.5");
    EXPECT_EQ(vyt::utf8(p.firstTime), "2024-05-01 12:00:00");
    EXPECT_EQ(vyt::utf8(p.lastTime), "2024-05-01 12:00:20");

    // A constant: one value for the range; a field of empty cells: nothing
    // drawn at all; no plot field: nothing.
    v.plotField = vyt::index(v.table, "Par");
    vyt::Column& par = v.table.columns[static_cast<std::size_t>(v.plotField)];
    par = vyt::Column::calculated(3);
    for (std::size_t r = 0; r < 3; ++r)
        par.set(r, 2.5);
    p = vyt::plot(v);
    EXPECT_TRUE(p.drawn);
    EXPECT_EQ(p.minValue, p.maxValue);
    EXPECT_EQ(vyt::utf8(p.header), "Par - PAR    2.5 .. 2.5");
    v.plotField = vyt::index(v.table, "OX");
    EXPECT_FALSE(vyt::plot(v).drawn);
    EXPECT_TRUE(vyt::plot(v).header.empty());
    v.plotField = -1;
    EXPECT_FALSE(vyt::plot(v).drawn);
}

} // namespace
