// The graph of an imported set: which fields its selectors offer, which the
// single graph and the multigraph start with, its graph base, and the points
// of one slot (gaps, rows left out of a depth base, seconds from the first
// row on a time base).
#include <gtest/gtest.h>

#include <cmath>

#include "extension/import/native_graph.h"
#include "table_rows.h"

namespace {

using vytnative::Slots;

// Each index becomes its field name, and a negative index (an empty slot) becomes "-" so empty
// slots stay visible in the expected vectors without indexing fields.
std::vector<std::string> names(const vyt::Data& d, const std::vector<int>& indices)
{
    std::vector<std::string> out;
    for (int i : indices)
        out.push_back(i < 0 ? "-" : d.fields[static_cast<std::size_t>(i)]);
    return out;
}

// Slots is read only through begin and end, copied into the vector of int that names takes.
std::vector<std::string> slotNames(const vyt::Data& d, const Slots& s)
{
    return names(d, std::vector<int>(s.begin(), s.end()));
}

// One row with "1" in every column is enough where only the header matters.
vyt::Data fieldsOnly(const std::vector<std::string>& fields)
{
    std::vector<std::string> row(fields.size(), "1");
    return tabletest::make(fields, {row});
}

TEST(NativeGraph, SelectorsOfferEveryFieldButDatesTimesAndSeparators)
{
    // TIME_x and DATE2 are still offered, so only DATE, TIME and the M1_ forms are dropped, not
    // every name that starts with DATE or TIME.
    const vyt::Data d = fieldsOnly({"DATE", "TIME", "COUNT", "T", "M1_DATE", "M1_TIME", "M1_separator", "OX",
                                    "TIME_x", "DATE2"});
    EXPECT_EQ(names(d, vytnative::graphColumns(d)), (std::vector<std::string>{"COUNT", "T", "OX", "TIME_x", "DATE2"}));
}

TEST(NativeGraph, NewGraphsStartWithTheGroupsPreferredFieldsOrTheFirstMeasuredOnes)
{
    // Twelve fields follow COUNT here, so the multigraph fills its ten slots from C to A2 and
    // leaves A3 and Depth_m out.
    const std::vector<std::string> twelve = {"DATE", "TIME", "COUNT", "C",  "T",  "P",  "S",     "OX",
                                             "OF",   "OT",   "Par",   "A1", "A2", "A3", "Depth_m"};
    // Both layouts always give ten slots; "-" marks one with no field.
    const std::vector<std::string> unused(10, "-");
    // single picks the single graph (true) or the multigraph; group -1 means no preferred group.
    struct Case {
        const char* name;
        std::vector<std::string> fields;
        bool single;
        int group;
        std::vector<std::string> expected;
    } cases[] = {
        {"multigraph: ten fields, counter skipped", twelve, false, -1,
         {"C", "T", "P", "S", "OX", "OF", "OT", "Par", "A1", "A2"}},
        {"multigraph ignores the group", twelve, false, 2, {"C", "T", "P", "S", "OX", "OF", "OT", "Par", "A1", "A2"}},
        {"graph button: T first", twelve, true, -1, {"T", "Par", "-", "-", "-", "-", "-", "-", "-", "-"}},
        {"oxygen group in preference order", {"DATE", "TIME", "OxR_mg_L", "OX"}, true, 2,
         {"OX", "OxR_mg_L", "-", "-", "-", "-", "-", "-", "-", "-"}},
        {"depth group", twelve, true, 3, {"Depth_m", "P", "-", "-", "-", "-", "-", "-", "-", "-"}},
        {"group without its fields keeps the first field", {"DATE", "TIME", "COUNT", "X"}, true, 1,
         {"X", "-", "-", "-", "-", "-", "-", "-", "-", "-"}},
        {"only a counter and a time difference: single", {"DATE", "TIME", "COUNT", "M1_Delta_seconds"}, true, -1,
         {"COUNT", "-", "-", "-", "-", "-", "-", "-", "-", "-"}},
        {"only a counter and a time difference: multi", {"DATE", "TIME", "COUNT", "M1_Delta_seconds"}, false, -1,
         {"COUNT", "-", "-", "-", "-", "-", "-", "-", "-", "-"}},
        {"no fields", {"DATE", "TIME"}, false, -1, unused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const vyt::Data d = fieldsOnly(c.fields);
        // COUNT is passed over whenever another field is there; in the last two cases it is the
        // only field placed, in either layout.
        EXPECT_EQ(slotNames(d, vytnative::openSlots(d, vytnative::graphColumns(d), c.single, c.group)), c.expected);
    }
}

TEST(NativeGraph, DepthBaseNeedsADepthOrPressureField)
{
    const vyt::Data none = fieldsOnly({"DATE", "TIME", "T"});
    const vyt::Data pressure = fieldsOnly({"DATE", "TIME", "T", "P"});
    const vyt::Data depth = fieldsOnly({"DATE", "TIME", "P", "Depth_m"});
    // With neither depth nor pressure the depth request still gets 1, the same as asking for no
    // depth base where P exists; only the pressure set with true gets 0.
    EXPECT_EQ(vytnative::graphBaseIndex(none, true), 1);
    EXPECT_EQ(vytnative::graphBaseIndex(pressure, true), 0);
    EXPECT_EQ(vytnative::graphBaseIndex(pressure, false), 1);
    // The caption falls back to pressure wording while the option is disabled.
    EXPECT_EQ(vytnative::depthOptionCaption(none), "Pressure (dbar)");
    EXPECT_FALSE(vytnative::depthOptionEnabled(none));
    EXPECT_EQ(vytnative::depthOptionCaption(depth), "Depth (m)");
    // When both are present, Depth_m is named rather than P.
    EXPECT_EQ(vytnative::baseAxisTitle(depth, false), "Depth_m");
    EXPECT_EQ(vytnative::baseAxisTitle(pressure, false), "P");
    EXPECT_EQ(vytnative::baseAxisTitle(none, false), "No depth field");
    EXPECT_EQ(vytnative::baseAxisTitle(none, true), "Time (seconds from first measurement)");
}

TEST(NativeGraph, PlottedRowsAreTheSelectionWhenItFitsTheTable)
{
    struct Case {
        long long first, last;
        long long wantFirst, wantLast;
    } cases[] = {{1, 3, 1, 3}, {-1, 3, 0, 4}, {2, 5, 0, 4}, {3, 1, 0, 4}, {4, 4, 4, 4}};
    for (const auto& c : cases) {
        const vytnative::RowRange r = vytnative::plotRows(c.first, c.last, 5);
        EXPECT_EQ(r.first, c.wantFirst) << c.first << ".." << c.last;
        EXPECT_EQ(r.last, c.wantLast) << c.first << ".." << c.last;
    }
}

TEST(NativeGraph, EmptyCellsAreGapsAndRowsWithoutDepthAreLeftOutOfDepthPlots)
{
    const vyt::Data d = tabletest::make({"DATE", "TIME", "P", "T"}, {{"2024-05-01", "12:00:00", "1.5", "10"},
                                                                     {"2024-05-01", "12:00:02", "", "11"},
                                                                     {"2024-05-01", "12:00:04", "3", ""},
                                                                     {"2024-05-01", "12:00:05", "4", "9.5"}});
    // Times come from this vector, not the TIME cells: the last one is 0.5 s later than its cell
    // says, and that half second shows up in the time-base result below.
    const std::vector<double> times = {3923899200, 3923899202, 3923899204, 3923899205.5};
    const auto points = [&](bool timeBase) {
        std::vector<std::string> out;
        // Slot field 3 is T, over rows 0 to 3.
        for (const auto& p : vytnative::slotPoints(d, times, 3, timeBase, {0, 3}))
            out.push_back(p.gap ? "gap@" + vyt::fmt(p.y) : vyt::fmt(p.x) + "@" + vyt::fmt(p.y));
        return out;
    };
    // Depth base, y from P: row 1 has no P and is dropped, row 2 has P but no T and becomes a gap
    // at 3.
    EXPECT_EQ(points(false), (std::vector<std::string>{"10@1.5", "gap@3", "9.5@4"}));
    // Time base, y is seconds after times[0]: row 1 now counts as 11@2, and 3923899205.5 minus
    // 3923899200 gives the 5.5.
    EXPECT_EQ(points(true), (std::vector<std::string>{"10@0", "11@2", "gap@4", "9.5@5.5"}));
    // A depth base without a depth field plots nothing.
    const vyt::Data noDepth = tabletest::make({"DATE", "TIME", "T"}, {{"2024-05-01", "12:00:00", "10"}});
    // Field 2 is T over row 0 only.
    EXPECT_TRUE(vytnative::slotPoints(noDepth, {3923899200}, 2, false, {0, 0}).empty());
}

} // namespace
