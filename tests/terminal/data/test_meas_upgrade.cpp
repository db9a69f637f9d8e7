// Upgrade of older measurement sets to the current layout: the 6-byte reals of
// layouts 1 and 2, single and double records, old optional-channel files, old
// series tables of every size, backups of the replaced files, and damaged
// old files refused before anything is written.
#include <gtest/gtest.h>

#include "file_set_fixture.h"
#include "terminal/data/meas_upgrade.h"
#include "terminal/data/seawater.h"

using namespace kvdata;

using namespace fstest;

namespace {

class Upgrade : public FileSetTest {};

} // namespace

TEST(Real48, DecodesTheOldSixByteReal)
{
    const struct {
        unsigned char b[6];
        double value;
    } cases[] = {
        {{0x81, 0, 0, 0, 0, 0}, 1.0},
        {{0x00, 0x12, 0x34, 0x56, 0x78, 0x9A}, 0.0},  // exponent 0 is zero whatever the mantissa
        {{0x82, 0, 0, 0, 0, 0}, 2.0},
        {{0x81, 0, 0, 0, 0, 0x40}, 1.5},
        {{0x81, 0, 0, 0, 0, 0xC0}, -1.5},
        {{0x7E, 0, 0, 0, 0, 0x40}, 0.1875},
        {{0x88, 0, 0, 0, 0, 0x0A}, 138.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Real48ToDouble(c.b), c.value) << c.value;
}

TEST(LegacyProbeType, GivesTheCurrentMaskAndModel)
{
    const struct {
        int type;
        TSensorMask mask;
        uint8_t model;
    } cases[] = {
        {1, 0x0D, 0},  {2, 0x1D, 0},  {3, 0x0E, 0},  {8, 0x3E, 0},  {9, 0x0C, 1},
        {10, 0x2C, 2}, {11, 0x4D, 0}, {18, 0x7E, 0}, {19, 0x4C, 2}, {20, 0x6C, 2},
    };
    for (const auto& c : cases) {
        uint8_t model = 99;
        EXPECT_EQ(MaskFromLegacyType(c.type, model), c.mask) << c.type;
        EXPECT_EQ(model, c.model) << c.type;
    }
}

TEST_F(Upgrade, LayoutOneIsConvertedWithItsRecordsInMemory)
{
    make({"type1"});
    const std::string old = bytes("OLD1.KV5");
    ASSERT_TRUE(open("OLD1"));
    EXPECT_TRUE(shown().empty());
    ASSERT_EQ(MeasCount, 3);
    const struct {
        int32_t no;
        double sal, temp, press;
    } want[] = {{-1, 1.0, 10.0, 0.0}, {0, 34.5, 9.75, 12.5}, {1, -1.5, 9.5, 25.0}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TMeasRecord& r = MeasRec(i);
        EXPECT_EQ(+r.MeasNo, want[i].no);
        EXPECT_DOUBLE_EQ(+r.Sal, want[i].sal);
        EXPECT_DOUBLE_EQ(+r.Temp, want[i].temp);
        EXPECT_DOUBLE_EQ(+r.Press, want[i].press);
        EXPECT_DOUBLE_EQ(+r.Cond, Conductivity(+r.Press, +r.Sal, +r.Temp));
        EXPECT_EQ(+r.SoundVel, 0.0);
        // Stamped from the series start, 5 s apart.
        EXPECT_EQ(+r.Day, 17);
        EXPECT_EQ(+r.Hour, 10);
        EXPECT_EQ(+r.Sec, 5 * i);
    }
    EXPECT_EQ(+MeasHeader.FileType, 12);
    EXPECT_EQ(+MeasHeader.OrigFileType, 1);
    EXPECT_EQ(+MeasHeader.SensorMask, 0x0D);
    EXPECT_EQ(+MeasHeader.InstrumentNo, 17);
    EXPECT_EQ(RefCount, 1);

    // On disk: the new set, the old file as its backup, and the records with
    // their times as the old file had them (only the store is stamped).
    EXPECT_EQ(bytes("OLD1.~KV5"), old);
    const std::string now = bytes("OLD1.KV5");
    ASSERT_EQ(now.size(), 52u * 4);
    EXPECT_EQ(at<int16_t>(now, 0), 12);
    EXPECT_EQ(bytes("OLD1.RF2").size(), 72u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::size_t rec = 52u * (i + 1);
        EXPECT_EQ(now.substr(rec, 6), old.substr(28u * (i + 1), 6));  // the six time bytes as read
        EXPECT_EQ(at<int16_t>(now, rec + 6), at<int16_t>(old, 28u * (i + 1) + 6));
        EXPECT_EQ(at<int32_t>(now, rec + 8), want[i].no);
        EXPECT_DOUBLE_EQ(at<double>(now, rec + 12), want[i].sal);
        EXPECT_DOUBLE_EQ(at<double>(now, rec + 28), want[i].temp);
        EXPECT_DOUBLE_EQ(at<double>(now, rec + 36), want[i].press);
    }
    EXPECT_EQ(now.substr(52 + 6 * 0, 6), std::string("\x18\x05\x11\x0a\x00\x00", 6));
    EXPECT_EQ(now.substr(104, 6), std::string(6, '\0'));
}

TEST_F(Upgrade, LayoutTwoKeepsItsOxygenAndPositionFiles)
{
    make({"type2"});
    const std::string ox = bytes("OLD2.OX2");
    const std::string gp = bytes("OLD2.GP2");
    ASSERT_TRUE(open("OLD2"));
    ASSERT_EQ(MeasCount, 4);
    EXPECT_EQ(+MeasHeader.SensorMask, 0x3D);  // S, T, D, sound velocity, oxygen
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(+MeasRec(i).SoundVel, 1480.0 + i);
        EXPECT_FLOAT_EQ(+OxRec(i).OxSat, 80.0f + i);
        EXPECT_DOUBLE_EQ(+PosRec(i).Lat, 60.0 + i);
    }
    EXPECT_EQ(bytes("OLD2.OX2"), ox);
    EXPECT_EQ(bytes("OLD2.GP2"), gp);
    EXPECT_FALSE(exists("OLD2.~OX2"));
    EXPECT_FALSE(exists("OLD2.~GP2"));
    EXPECT_TRUE(exists("OLD2.~KV5"));
}

TEST_F(Upgrade, LayoutFiveWithThreeSeriesAndAnOptionalChannel)
{
    make({"type5"});
    const auto before = snapshot(dir.path());
    ASSERT_TRUE(open("OLD5"));
    EXPECT_TRUE(shown().empty());
    ASSERT_EQ(MeasCount, 6);
    EXPECT_EQ(+MeasHeader.SensorMask, 0x4D);
    EXPECT_EQ(+MeasHeader.OrigFileType, 5);
    EXPECT_DOUBLE_EQ(+MeasRec(2).Sal, 34.0);
    EXPECT_EQ(+MeasRec(2).MeasNo, 2000);

    const std::string rf2 = bytes("OLD5.RF2");
    ASSERT_EQ(rf2.size(), 216u);
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        const std::size_t o = 72u * s;
        EXPECT_EQ(at<int32_t>(rf2, o), 1 + 2 * s);
        EXPECT_EQ(at<int32_t>(rf2, o + 4), 1000 * (s + 1));
        EXPECT_EQ(at<float>(rf2, o + 16), 750.0f + 10 * s);
        EXPECT_EQ(at<double>(rf2, o + 20), 58.0 + s);
        EXPECT_EQ(at<double>(rf2, o + 28), 11.0 + s);
        EXPECT_EQ(at<double>(rf2, o + 36), -999.0);
        EXPECT_EQ(at<double>(rf2, o + 44), -999.0);
        EXPECT_EQ(at<int16_t>(rf2, o + 54), -999);
        EXPECT_EQ(at<double>(rf2, o + 56), 35.0);
    }
    const std::string op2 = bytes("OLD5.OP2");
    ASSERT_EQ(op2.size(), 48u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(at<float>(op2, 8 * i), 1.25f * i);
        EXPECT_EQ(at<float>(op2, 8 * i + 4), -999.0f);
        EXPECT_FLOAT_EQ(OptStore().GetOpt1(i), 1.25f * i);
    }
    for (const char* ext : {"KV5", "OP2", "RF2"})
        EXPECT_EQ(bytes(std::string("OLD5.~") + ext), before.at(std::string("OLD5.") + ext)) << ext;
}

TEST_F(Upgrade, OldSeriesTablesOfEverySizeGetTheirMissingFieldsDefaulted)
{
    make({"type3", "type4", "type6", "type7", "type8", "type9", "type10"});
    const struct {
        int type;
        int size;  // bytes of the old series record
    } cases[] = {{3, 16}, {4, 20}, {6, 36}, {7, 52}, {8, 56}, {9, 64}, {10, 72}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string name = "OLD" + std::to_string(c.type);
        const std::string old = bytes(name + ".RF2");
        ASSERT_TRUE(open(name));
        ASSERT_EQ(RefCount, 3);
        EXPECT_EQ(+MeasHeader.FileType, 12);
        for (int s = 1; s <= 3; ++s) {
            const TRefRecord& r = RefTable[s];
            EXPECT_EQ(+r.FirstRec, 2 * s - 1);
            EXPECT_EQ(+r.Interval, 4);
            EXPECT_EQ(+r.AirPress, c.size >= 20 ? 740.0f + 10 * s : 760.0f);
            EXPECT_EQ(+r.StartLon, c.size >= 36 ? 10.0 + s : -999.0);
            EXPECT_EQ(+r.EndLat, c.size >= 52 ? 57.5 + s : -999.0);
            EXPECT_EQ(+r.Integration, c.size >= 56 ? 3 : 0);
            EXPECT_EQ(+r.TimeZone, c.size >= 56 ? 0 : -999);
            EXPECT_EQ(+r.SeriesSal, c.size >= 64 ? 34.0 : 35.0);
            EXPECT_EQ(+r.ChartDatum, c.size >= 72 ? 0.5 : 0.0);
        }
        if (c.size == 72) {
            EXPECT_EQ(bytes(name + ".RF2"), old);  // already the current layout
            EXPECT_FALSE(exists(name + ".~RF2"));
        } else {
            EXPECT_EQ(bytes(name + ".~RF2"), old);
        }
        if (c.type == 7) {
            EXPECT_EQ(+MeasHeader.ProbeModel, 0);
        }
    }
}

TEST_F(Upgrade, LayoutElevenKeepsItsOriginalType)
{
    make({"type11"});
    ASSERT_TRUE(open("OLD11"));
    ASSERT_EQ(MeasCount, 3);
    EXPECT_EQ(+MeasHeader.OrigFileType, 9);
    EXPECT_EQ(+MeasRec(2).MeasNo, 52);
    EXPECT_DOUBLE_EQ(+MeasRec(2).Cond, 42.0);
    EXPECT_DOUBLE_EQ(+MeasRec(2).Press, 6.0);
    EXPECT_DOUBLE_EQ(+MeasRec(2).Sal, Salinity(6.0, 42.0, 11.0));
}

TEST_F(Upgrade, DamagedOldFilesAreRefusedOrSetAside)
{
    make({"type5"});
    // A data file cut short: refused, nothing changes.
    const std::string kv5 = bytes("OLD5.KV5");
    kvtest::writeFileBytes(dir / "OLD5.KV5", kv5.substr(0, kv5.size() - 3));
    auto before = snapshot(dir.path());
    EXPECT_FALSE(open("OLD5"));
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_NE(shown()[0].find("not a whole number of records"), std::string::npos) << shown()[0];
    EXPECT_EQ(snapshot(dir.path()), before);

    // A series table out of order: the set is converted, the table set aside
    // and rebuilt from the records.
    kvtest::writeFileBytes(dir / "OLD5.KV5", kv5);
    std::string rf2 = bytes("OLD5.RF2");
    std::memcpy(rf2.data(), "\x05\0\0\0", 4);  // series 1 said to start at record 5
    kvtest::writeFileBytes(dir / "OLD5.RF2", rf2);
    resetPrompt();
    ASSERT_TRUE(open("OLD5"));
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_NE(shown()[0].find("OLD5.RF2"), std::string::npos);
    EXPECT_EQ(bytes("OLD5.~RF2"), rf2);
    ASSERT_EQ(RefCount, 3);
    EXPECT_EQ(+RefTable[1].FirstRec, 1);
    EXPECT_EQ(+RefTable[3].AirPress, 760.0f);
}

TEST_F(Upgrade, ASeriesTableThatCannotBeSetAsideIsNotSaidToBeKept)
{
    make({"type5"});
    std::string rf2 = bytes("OLD5.RF2");
    std::memcpy(rf2.data(), "\x05\0\0\0", 4);  // out of order: the table is set aside
    kvtest::writeFileBytes(dir / "OLD5.RF2", rf2);
    // The backup name is taken by a folder that is not empty, so the rename fails.
    std::filesystem::create_directory(dir / "OLD5.~RF2");
    kvtest::writeFileBytes(dir / "OLD5.~RF2" / "keep", "x");

    ASSERT_TRUE(open("OLD5"));
    // The upgrade says so, and so does the reading of the converted set, which
    // finds the old table still in place and cannot set it aside either.
    ASSERT_EQ(shown().size(), 2u);
    const std::vector<std::string> texts = shown();
    const std::string& upgrade = texts[0];
    EXPECT_NE(upgrade.find("could not be converted"), std::string::npos) << upgrade;
    EXPECT_NE(upgrade.find("could not be renamed to OLD5.~RF2"), std::string::npos) << upgrade;
    const std::string& reading = texts[1];
    EXPECT_NE(reading.find("the old table is left as it is (cannot move"), std::string::npos) << reading;
    for (const auto& text : texts)
        EXPECT_EQ(text.find("kept as"), std::string::npos) << text;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "OLD5.~RF2"));
    EXPECT_EQ(RefCount, 3);
}
