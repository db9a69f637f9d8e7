// Splitting a set before a series: each output's files are the input's bytes
// cut at that series' first record, compared with slices of the input.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "file_set_fixture.h"
#include "terminal/data/computing.h"
#include "terminal/data/edits/split_set.h"

using namespace kvdata;

using namespace fstest;

namespace {

// Leaves the dialog calls empty and cancels the shared ComputingProgress whenever messages are
// processed, so a split reports Cancelled at its first progress step.
class CancelAtFirstStep : public TComputingView {
public:
    void ShowComputing() override {}
    void HideComputing() override {}
    void UpdateComputing() override {}
    void ProcessMessages() override { ComputingProgress.Cancel(); }
};

class Split : public FileSetTest {};

} // namespace

TEST_F(Split, EarlierSeriesGoFirstTheRestSecond)
{
    // FULL: series 1 is records 1..5, series 2 records 6..8.
    make({"full"});
    ASSERT_TRUE(open("FULL"));
    const auto input = snapshot(dir.path());
    // An earlier set under the second name loses its series table and oxygen.
    std::filesystem::create_directory(dir / "out");
    {
        // These two files stand in for an earlier set under the second output name; the test
        // expects the split to remove both.
        std::ofstream(dir / "out" / "B.RF2") << "old";
        std::ofstream(dir / "out" / "B.ox2") << "old";
    }
    std::string why;
    // Splitting before series 2 sends series 1 to A and every later series to out/B.
    ASSERT_EQ(SplitMeasFileSet(base("FULL"), base("A"), (dir / "out" / "B").string(), 2, &why),
              TSplitResult::Done)
        << why;
    const std::string kv5 = input.at("FULL.KV5");
    // The first 52 bytes are the header and each record takes 52 bytes. A gets the header plus
    // records 1..5 (bytes 0..311). B gets the header plus everything from byte 312.
    EXPECT_EQ(bytes("A.KV5"), kv5.substr(0, 6 * 52));
    EXPECT_EQ(bytes("out/B.KV5"), kv5.substr(0, 52) + kv5.substr(6 * 52));
    // The per-record slices are 4 bytes in .OX2, 8 in .OP2 and 16 in .GP2, so the cut falls after
    // 5 records: at byte 20, 40 and 80.
    EXPECT_EQ(bytes("A.OX2"), input.at("FULL.OX2").substr(0, 5 * 4));
    EXPECT_EQ(bytes("out/B.OX2"), input.at("FULL.OX2").substr(5 * 4));
    EXPECT_EQ(bytes("A.OP2"), input.at("FULL.OP2").substr(0, 5 * 8));
    EXPECT_EQ(bytes("out/B.OP2"), input.at("FULL.OP2").substr(5 * 8));
    EXPECT_EQ(bytes("A.GP2"), input.at("FULL.GP2").substr(0, 5 * 16));
    EXPECT_EQ(bytes("out/B.GP2"), input.at("FULL.GP2").substr(5 * 16));
    // The .INI has no records, so each output gets a whole copy.
    EXPECT_EQ(bytes("A.INI"), input.at("FULL.INI"));
    EXPECT_EQ(bytes("out/B.INI"), input.at("FULL.INI"));
    EXPECT_FALSE(exists("A.RF2"));
    EXPECT_FALSE(exists("out/B.RF2"));
    EXPECT_FALSE(exists("out/B.ox2"));
    // Every file captured before the split must still hold its original bytes.
    for (const auto& [name, data] : input)
        EXPECT_EQ(bytes(name), data) << name << " of the input changed";
}

TEST_F(Split, ChannelValuesAndSettingsGoOnlyWithAnOptionalChannel)
{
    // FULL without its turbidity channel in the header: its .OP2 and .INI
    // are strays that neither output gets.
    make({"full"});
    std::string kv5 = bytes("FULL.KV5");
    const int32_t mask = 0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x20;
    std::memcpy(kv5.data() + 6, &mask, sizeof mask);  // little-endian, as the header stores it
    kvtest::writeFileBytes(dir / "FULL.KV5", kv5);
    ASSERT_TRUE(open("FULL"));
    ASSERT_FALSE(HasOptional);
    const auto input = snapshot(dir.path());
    std::string why;
    ASSERT_EQ(SplitMeasFileSet(base("FULL"), base("A"), base("B"), 2, &why), TSplitResult::Done) << why;
    EXPECT_EQ(bytes("A.KV5"), kv5.substr(0, 6 * 52));
    EXPECT_EQ(bytes("B.KV5"), kv5.substr(0, 52) + kv5.substr(6 * 52));
    EXPECT_EQ(bytes("A.OX2"), input.at("FULL.OX2").substr(0, 5 * 4));
    EXPECT_EQ(bytes("B.GP2"), input.at("FULL.GP2").substr(5 * 16));
    for (const char* file : {"A.OP2", "B.OP2", "A.INI", "B.INI"})
        EXPECT_FALSE(exists(file)) << file;
}

TEST_F(Split, RefusalsTouchNoFile)
{
    make({"full"});
    ASSERT_TRUE(open("FULL"));
    // An existing A.KV5 is part of the snapshot, so a refused split that overwrote it would fail
    // the final comparison.
    std::ofstream(dir / "A.KV5") << "an older set";
    const auto before = snapshot(dir.path());
    struct Case {
        std::string f1, f2;
        int series;
        TSplitResult result;
        std::string message;
    };
    // The input has only two series, so splitting at 1 or at 3 is refused. The last two cases show
    // that names differing only in case count as the same, both between the two outputs and with
    // the input.
    const Case cases[] = {
        {"A", "B", 1, TSplitResult::InvalidSplitPoint, "Invalid split point"},
        {"A", "B", 3, TSplitResult::InvalidSplitPoint, "Invalid split point"},
        {"A", "", 2, TSplitResult::BlankOutput, "Blank output file name"},
        {"A", "a", 2, TSplitResult::SameOutputs, ""},
        {"full", "B", 2, TSplitResult::SameOutputs, ""},
    };
    for (const Case& c : cases) {
        // An empty second name is passed as an empty string rather than through base(), so it
        // reaches the blank-name check.
        const auto r = SplitMeasFileSet(base("FULL"), base(c.f1), c.f2.empty() ? "" : base(c.f2), c.series);
        EXPECT_EQ(r, c.result) << c.f1 << " " << c.f2 << " " << c.series;
        if (!c.message.empty())
            EXPECT_EQ(SplitMessage(r, base("FULL"), ""), c.message);
    }
    CancelAtFirstStep form;
    ComputingProgress.SetView(&form);
    EXPECT_EQ(SplitMeasFileSet(base("FULL"), base("A"), base("B"), 2), TSplitResult::Cancelled);
    // The view is a local object, so it is detached before it goes out of scope.
    ComputingProgress.SetView(nullptr);
    EXPECT_EQ(snapshot(dir.path()), before);
}
