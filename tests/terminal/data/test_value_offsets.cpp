// Value offsets: applied to all records or the selection and saved under a
// new name; the written .KV5 is read back at the format's offsets.
#include <gtest/gtest.h>

#include "file_set_fixture.h"
#include "terminal/data/computing.h"
#include "terminal/data/edits/value_offsets.h"

using namespace kvdata;

using namespace fstest;

namespace {

constexpr std::size_t kSal = 12, kTemp = 28, kPress = 36, kSoundVel = 44;
double field(const std::string& kv5, int pos, std::size_t off) { return at<double>(kv5, pos * 52 + off); }

class CancelAtFirstStep : public TComputingView {
public:
    void ShowComputing() override {}
    void HideComputing() override {}
    void UpdateComputing() override {}
    void ProcessMessages() override { ComputingProgress.Cancel(); }
};

class Offsets : public FileSetTest {};

} // namespace

TEST_F(Offsets, PressureOffsetOnTheSelectionOnly)
{
    make({"full"});
    ASSERT_TRUE(open("FULL"));
    const std::string old = bytes("FULL.KV5");
    TValueOffsets d;
    d.Press = -0.5;
    std::string why;
    ASSERT_EQ(ApplyValueOffsets(d, false, 2, 4, base("ADJ"), &why), TOffsetResult::Done) << why;
    EXPECT_EQ(MeasFileBase, base("ADJ"));
    const std::string kv5 = bytes("ADJ.KV5");
    for (int p = 1; p <= 8; ++p) {
        const int i = p - 1;  // FULL's pressure is 1.5 i
        EXPECT_DOUBLE_EQ(field(kv5, p, kPress), 1.5 * i - (i >= 2 && i <= 4 ? 0.5 : 0.0)) << p;
        EXPECT_DOUBLE_EQ(field(kv5, p, kTemp), 12.0 - 0.25 * i) << p;
    }
    EXPECT_EQ(bytes("FULL.KV5"), old) << "the original set is left alone";
    // The per-series values and the channel settings go with the new name.
    EXPECT_EQ(bytes("ADJ.RF2"), bytes("FULL.RF2"));
    EXPECT_EQ(bytes("ADJ.INI"), bytes("FULL.INI"));
}

TEST_F(Offsets, AutoAdjustKeepsConductivityAndRecomputesSalinity)
{
    make({"full"});
    ASSERT_TRUE(open("FULL"));
    const std::string old = bytes("FULL.KV5");
    TValueOffsets d;
    d.Temp = 0.1;
    d.Sal = 5.0;  // not used with auto adjust
    ASSERT_EQ(ApplyValueOffsets(d, true, 0, MeasCount - 1, base("ADJ"), nullptr), TOffsetResult::Done);
    const std::string kv5 = bytes("ADJ.KV5");
    for (int p = 1; p <= 8; ++p) {
        EXPECT_DOUBLE_EQ(field(kv5, p, kTemp), field(old, p, kTemp) + 0.1) << p;
        // Warmer water of the same conductivity is less salty, by about
        // 0.1 x 0.8 per degree at these values.
        const double ds = field(kv5, p, kSal) - field(old, p, kSal);
        EXPECT_LT(ds, -0.05) << p;
        EXPECT_GT(ds, -0.2) << p;
    }
}

TEST_F(Offsets, AutoAdjustRecomputesSoundVelocityWithTheProbesOwnSalinity)
{
    // Salinity probe: recomputed from its conductivity at the new temperature.
    // Conductivity probe: the salinity its records got when the set was
    // opened (record 1: p 10, T 10, C 30, S 26.857). Neither: the series
    // salinity (30 here, not the default 35).
    make({"sound_velocity_probes"});
    const struct {
        const char* set;
        double dT, dP;
    } cases[] = {{"OFFC", 0.1, 0.0}, {"OFFC", 0.1, -0.5}, {"OFFS", 0.1, 0.0}, {"OFFT", 0.1, 0.0}, {"OFFT", -0.2, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.set) + " dT " + std::to_string(c.dT) + " dP " + std::to_string(c.dP));
        const std::vector<std::string> expected = [&] {
            std::vector<std::string> lines;
            std::string text = expectedText({"offsets", dir.str(), c.set, std::to_string(c.dT), std::to_string(c.dP)});
            for (size_t p; (p = text.find("\r\n")) != std::string::npos; text.erase(0, p + 2))
                lines.push_back(text.substr(0, p));
            return lines;
        }();
        ASSERT_EQ(expected.size(), 3u);
        ASSERT_TRUE(open(c.set));
        TValueOffsets d;
        d.Temp = c.dT;
        d.Press = c.dP;
        d.SoundVel = 7.0;  // not used with auto adjust
        std::string why;
        ASSERT_EQ(ApplyValueOffsets(d, true, 0, MeasCount - 1, base("ADJ"), &why), TOffsetResult::Done) << why;
        const std::string kv5 = bytes("ADJ.KV5");
        for (int p = 1; p <= 3; ++p)
            EXPECT_NEAR(field(kv5, p, kSoundVel), std::stod(expected[p - 1]), 1e-6) << "record " << p;
    }
}

TEST_F(Offsets, BadTextOrCancelChangesNothing)
{
    TValueOffsets d;
    const std::string good[8] = {"0", "0", "0.1", "0", "0", "-0.5", "0", "0"};
    EXPECT_TRUE(ParseOffsets(good, d));
    EXPECT_DOUBLE_EQ(d.Press, -0.5);
    const std::string bad[8] = {"0", "abc", "0", "0", "0", "0", "0", "0"};
    EXPECT_FALSE(ParseOffsets(bad, d));

    make({"full"});
    ASSERT_TRUE(open("FULL"));
    const auto files = snapshot(dir.path());
    const TMeasRecord r3 = MeasRec(3);
    CancelAtFirstStep form;
    ComputingProgress.SetView(&form);
    d = TValueOffsets{};
    d.Temp = 1.0;
    EXPECT_EQ(ApplyValueOffsets(d, false, 0, MeasCount - 1, base("ADJ"), nullptr), TOffsetResult::Cancelled);
    ComputingProgress.SetView(nullptr);
    EXPECT_EQ(MeasFileBase, base("FULL"));
    EXPECT_EQ(std::memcmp(&MeasRec(3), &r3, sizeof r3), 0);
    EXPECT_EQ(snapshot(dir.path()), files);
}
