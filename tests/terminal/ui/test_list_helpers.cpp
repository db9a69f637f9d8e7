// Station-list rows and the terminal's line store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/ui/core/station_list.h"
#include "terminal/ui/core/terminal_buffer.h"

using namespace kvui;

namespace {

TEST(StationList, NumbersAndInsertPositions)
{
    const std::pair<const char*, int> parsed[] = {
        {"12;Bergen;Q61", 12}, {"x;Bergen", -1}, {"12", -1}, {";a", -1}, {" 7;a", 7}, {"-3;a", -3}};
    for (auto [row, number] : parsed)
        EXPECT_EQ(ParseLeadingNumber(row, ';'), number) << row;

    const std::vector<std::string> rows{"1;a", "3;b", "-3;;  file", "5;c", "9;d"};
    EXPECT_EQ(FindStationInsertIndex(rows, ';', 0), -1);
    EXPECT_EQ(FindStationInsertIndex(rows, ';', 4), 1);  // the file row is skipped
    EXPECT_EQ(FindStationInsertIndex(rows, ';', 5), 3);
    EXPECT_EQ(FindStationInsertIndex(rows, ';', 20), 4);
    EXPECT_EQ(FindStationInsertIndex({}, ';', 4), -1);

    EXPECT_EQ(StationNumberAt(rows, ';', 2), 3);  // one leading "-" removed
    EXPECT_EQ(StationNumberAt(rows, ';', 4), 9);
    EXPECT_EQ(StationNumberAt(rows, ';', 5), -1);
    EXPECT_EQ(StationNumberAt(rows, ';', -1), -1);
}

TEST(TerminalBuffer, KeepsItsLimitAndGivesTheTail)
{
    TerminalBuffer t(TerminalBuffer::kPaintedLines);
    for (int i = 0; i < 2100; ++i)
        t.addLine("line " + std::to_string(i));
    EXPECT_EQ(t.size(), TerminalBuffer::kPaintedLines);
    EXPECT_EQ(t.line(0), "line 100");  // the oldest lines went first

    TerminalBuffer m(TerminalBuffer::kMemoLines);
    m.addLine("  \x01Menu");
    m.addLine("<F> Dump");
    m.addLine("");
    EXPECT_EQ(m.tail(2), "<F> Dump");
    EXPECT_EQ(m.tail(10), "Menu\r\n<F> Dump");

    std::string s = "ab\xC3\xA9";  // "abé"
    removeLastChar(s);
    EXPECT_EQ(s, "ab");
}

} // namespace
