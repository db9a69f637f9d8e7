/*
 * Checks the sensor-mask helpers: code letters to mask and back, the model suffix text, the probe
 * model read from banner text, and the flags, descriptors and column titles that UpdateSensorFlags
 * and BuildColumnTitles derive from the global MeasHeader. All of these read and write shared
 * globals, so the fixture rebuilds them before each test, and each test sets MeasHeader, RefTable
 * or MeasFileBase before calling UpdateSensorFlags. An empty base reads no settings file, while a
 * given base has .INI appended to find the IsOx keys.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/temp_dir.h"
#include "terminal/data/globals.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"

using namespace kvdata;

namespace {

class SensorMaskTest : public ::testing::Test {
protected:
    // Globals keep their values between tests, so each test starts from a new header, no reference
    // table, no selected series and built-in copies of every descriptor.
    void SetUp() override
    {
        MeasHeader = NewMeasFileHeader();
        MeasFileBase.clear();
        RefTableLoaded = false;
        RefCount = 0;
        SelSeries = 0;
        CalcDensity = false;
        UseGpsPos = false;
        for (int i = 0; i < ParamDescriptorCount; ++i)
            ParamDescriptors[i] = BuiltInParamDescriptor(i);
        Opt1Custom = BuiltInParamDescriptor(piOptional);
        Opt2Custom = BuiltInParamDescriptor(piOptional2);
        OxParam = BuiltInParamDescriptor(piOxMgL);
    }

    // Joining each title with its width lets one comparison check the titles, their widths and how
    // many columns were built.
    static std::vector<std::string> columns()
    {
        std::vector<std::string> out;
        for (int i = 0; i < ColumnCount; ++i)
            out.push_back(ColumnTitles[i] + "/" + std::to_string(ColumnWidths[i]));
        return out;
    }
};

} // namespace

TEST_F(SensorMaskTest, CodeLettersToMaskAndBack)
{
    struct Case {
        const char* text;
        TSensorMask mask;
        const char* back;  // without suffix; nullptr when the same as text
    };
    // Converting a mask back writes c after the other letters and leaves out characters that set
    // no bit, so several cases expect a different text than they started from.
    const Case cases[] = {
        {"SCTDOXOTOTc", 0x2BF, nullptr},
        {"OXAPOS", 0x20 | 0x800 | 0x14000, "OXAPOS"},
        {"OTOFOS", 0x80 | 0x400 | 0x28000, "OTOFOS"},
        {"AC", 0, ""},                   // the C goes with the A
        {"CTD", 0xE, nullptr},
        {"STDcOpOp", 0x1D | 0x1000 | 0x2000, "STDOpOpc"},
        {"OPOFOSx", 0x40 | 0x100 | 0x28000, "OPOFOS"},  // OP is not a channel-1 bit
        {"TD OX-x O", 0x2C, "TDOX"},     // unknown characters and a lone O are skipped
        {"OOX", 0x0, ""},                // O then O: nothing; X skipped
        {"ScTD", 0x1D, "STDc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SensorTextToMask(c.text), c.mask);
        EXPECT_EQ(SensorMaskToText(c.mask, 9, false), c.back ? c.back : c.text);
    }
    // The P variant gives SCTPc a mask of its own, while the plain variant maps SCTPc to the same
    // mask the P variant gives SCTDc.
    EXPECT_EQ(SensorTextToMaskP("SCTPc"), 0x1F);
    EXPECT_EQ(SensorTextToMaskP("SCTDc"), 0x17);
    EXPECT_EQ(SensorTextToMask("SCTPc"), 0x17);

    struct Suffix {
        TSensorMask mask;
        uint8_t model;
        const char* text;
    };
    // The trailing number comes from the model (0 gives 504, 1 to 4 give 611 to 614, 5 gives 508,
    // 6 gives none), and further mask bits add the RINKO and PAR names before it.
    const Suffix suffixes[] = {
        {0x3F, 0, "SCTDOXc 504"},
        {0x0E, 5, "CTD 508"},
        {0x0E, 6, "CTD"},
        {0x4000 | 0x10000 | 0x0C, 3, "TDOS-RINKO 613"},
        {0x4000 | 0x0C, 1, "TDOS-PAR 611"},
        {0x4000 | 0x8000 | 0x10000 | 0x0C, 2, "TDOSOS-RINKO-PAR 612"},
        {0x4000 | 0x8000 | 0x20000 | 0x0C, 4, "TDOSOS-RINKO-PAR 614"},
    };
    for (const Suffix& s : suffixes)
        EXPECT_EQ(SensorMaskText(s.mask, s.model), s.text);
}

TEST_F(SensorMaskTest, ProbeModelFromBannerText)
{
    struct Case {
        const char* text;
        TSensorMask mask;
        uint8_t model;
    };
    // A known model number in the text wins over the mask, as 613 with both masks shows; without
    // one, a mask lacking salinity and conductivity gives 4 and one with conductivity gives 0.
    const Case cases[] = {
        {"PT613 probe", 0x0C, 3},
        {"PT613 probe", 0x0F, 3},
        {"KV508 s/n 1234", 0x0F, 5},
        {"unit 77", 0x0C, 4},   // no salinity or conductivity: 4
        {"unit 77", 0x0E, 0},
        {"KV504", 0x0C, 0},     // the first model itself stays 0
        {"V1.2 PT612", 0x0C, 2},
        {"no digits", 0x0C, 4},
        {"1504 614", 0x0E, 4},  // whole runs of digits are compared
    };
    for (const Case& c : cases) {
        MeasHeader.SensorMask = c.mask;
        EXPECT_EQ(ProbeModelFromText(c.text), c.model) << c.text << " mask " << c.mask;
    }
}

TEST_F(SensorMaskTest, FlagsDescriptorsAndColumnsOfACurrentSet)
{
    // Salinity, conductivity, temperature, depth, oxygen, turbidity on channel
    // 1, a RINKO oxygen sensor on channel 2, sound velocity; probe model 3.
    MeasHeader.SensorMask = SensorTextToMask("SCTDOXOTOSc");
    MeasHeader.ProbeModel = 3;
    UpdateSensorFlags("");
    EXPECT_TRUE(HasSal && HasCond && HasSalOrCond && HasTemp && HasSoundVel && HasOxygen);
    EXPECT_FALSE(HasOP || DepthOnly || HasAP || Opt1IsOp || Opt2IsOp || Opt1IsOS || Opt1IsRinko);
    EXPECT_TRUE(HasOpt1 && HasOpt2 && Opt2IsOS && Opt2IsRinko && HasOptional && HasDensity);
    EXPECT_EQ(Opt1Param.Name, "Turbidity");
    EXPECT_EQ(Opt2Param.Name, "Opt. OSOx Sat.");
    EXPECT_EQ(VertParam.Name, "Depth");
    EXPECT_EQ(VertParam.Decimals, 4);
    EXPECT_EQ(ParamDescriptors[piSalinity].Decimals, 2);

    BuildColumnTitles();
    EXPECT_EQ(columns(), (std::vector<std::string>{
                             "Ser/3", "Meas/5", "Sal./6", "Cond./6", "Temp/6", "Ox %/6", "mg/l/5",
                             "T (FTU)/5", "OSOx %/6", "Opmg/l/5", "Sig T/6", "S. vel./7", "Depth/8",
                             "Date/9", "Time/7"}));

    // Air pressure as the vertical parameter; model 5 gives three decimals.
    MeasHeader.SensorMask = SensorTextToMask("CTAP");
    MeasHeader.ProbeModel = 5;
    // The same descriptors are updated in place, so salinity decimals change from 2 to 3 with
    // model 5.
    UpdateSensorFlags("");
    EXPECT_EQ(VertParam.Name, "Pressure");
    EXPECT_EQ(ParamDescriptors[piSalinity].Decimals, 3);
    EXPECT_EQ(ParamDescriptors[piConductivity].Decimals, 3);

    // Depth alone; the calculated-density option adds density.
    MeasHeader.SensorMask = smDepth;
    MeasHeader.ProbeModel = 0;
    UpdateSensorFlags("");
    EXPECT_TRUE(DepthOnly);
    EXPECT_FALSE(HasDensity);
    // Depth alone gives the vertical parameter two decimals instead of four; HasDensity follows
    // only once CalcDensity is set and the flags are updated again.
    EXPECT_EQ(VertParam.Decimals, 2);
    CalcDensity = true;
    UpdateSensorFlags("");
    EXPECT_TRUE(HasDensity);
}

TEST_F(SensorMaskTest, OxygenOrParFromTheSetsSettingsFile)
{
    kvtest::TempDir dir;
    const std::string base = (dir / "CAST1").string();
    MeasFileBase = base;
    MeasHeader.SensorMask = SensorTextToMask("TDOSOS");  // both OS, taken as oxygen
    // The settings file turns channel 1 off (IsOx=0) and channel 2 on, so only the second bit
    // remains and channel 1 is shown as PAR.
    kvtest::writeFileBytes(base + ".INI", "[Optional]\r\nIsOx=0\r\n[Optional2]\r\nIsOx=1\r\n");
    UpdateSensorFlags(base);
    EXPECT_EQ(MeasHeader.SensorMask & (smOS1IsOx | smOS2IsOx), smOS2IsOx);
    EXPECT_FALSE(Opt1IsRinko);
    EXPECT_TRUE(Opt2IsRinko);
    EXPECT_EQ(Opt1Param.Name, "Opt. PAR.");
    EXPECT_EQ(Opt2Param.Name, "Opt. OSOx Sat.");
    EXPECT_EQ(SensorMaskText(MeasHeader.SensorMask, 3), "TDOSOS-RINKO-PAR 613");

    // Without a base the bits stay as they are; a missing key keeps the bit.
    UpdateSensorFlags("");
    EXPECT_EQ(MeasHeader.SensorMask & (smOS1IsOx | smOS2IsOx), smOS2IsOx);
    // A value with a second sign is no number and keeps the bit as well.
    kvtest::writeFileBytes(base + ".INI", "[Optional]\r\nIsOx=--1\r\n[Optional2]\r\nIsOx=--0\r\n");
    UpdateSensorFlags(base);
    EXPECT_EQ(MeasHeader.SensorMask & (smOS1IsOx | smOS2IsOx), smOS2IsOx);
    kvtest::writeFileBytes(base + ".INI", "[Optional]\r\nHeading=PAR sensor\r\n");
    UpdateSensorFlags(base);
    EXPECT_EQ(MeasHeader.SensorMask & (smOS1IsOx | smOS2IsOx), smOS2IsOx);

    // Writing the oxygen settings marks both channels as oxygen, keeping the
    // other keys of the file.
    ASSERT_TRUE(WriteIsOxSettings());
    EXPECT_EQ(kvtest::readFileBytes(base + ".INI"),
              "[Optional]\r\nHeading=PAR sensor\r\nIsOx=1\r\n\r\n[Optional2]\r\nIsOx=1\r\n");
    EXPECT_TRUE(Opt1IsRinko && Opt2IsRinko);

    // A settings file that cannot be written is reported.
    MeasFileBase = (dir / "missing" / "CAST2").string();
    std::string why;
    // The directory does not exist, so the write returns false and the message names the settings
    // file.
    EXPECT_FALSE(WriteIsOxSettings(&why));
    EXPECT_NE(why.find("CAST2.INI"), std::string::npos);
}

TEST_F(SensorMaskTest, OldFileTypesUseTheProbeTypeNumber)
{
    // File type 6 reads SensorMask as a probe type number rather than as letter bits.
    MeasHeader.FileType = 6;
    MeasHeader.SensorMask = 16;
    Opt1IsOp = true;  // older layouts leave these as they were
    UpdateSensorFlags("");
    EXPECT_TRUE(HasSal && HasSoundVel && HasOxygen && HasOP && HasOptional && HasTemp && HasDensity);
    EXPECT_FALSE(HasCond || HasOpt1 || HasOpt2 || HasAP || DepthOnly);
    EXPECT_TRUE(Opt1IsOp);

    // Bits above the low byte are ignored, so this reads as type 3: conductivity without salinity
    // or density.
    MeasHeader.SensorMask = 0x0300 | 3;  // only the low byte counts
    UpdateSensorFlags("");
    EXPECT_TRUE(HasCond && HasSalOrCond);
    EXPECT_FALSE(HasSal || HasDensity || HasSoundVel || HasOxygen || HasOP || HasOptional);

    MeasHeader.SensorMask = 20;
    UpdateSensorFlags("");
    EXPECT_TRUE(HasOxygen && HasOP);
    EXPECT_FALSE(HasSalOrCond);
}

TEST_F(SensorMaskTest, PositionFlagsAndColumns)
{
    kvtest::TempDir dir;
    MeasHeader.SensorMask = SensorTextToMask("CTD");
    // RefTable is indexed by series number from 1 to RefCount; series 3 lies beyond RefCount and
    // series 0 selects none, so neither gets a position.
    RefTable[1] = DefaultRefRecord();
    RefTable[1].StartLat = 59.5;
    RefTable[1].StartLon = 10.25;
    RefTable[2] = DefaultRefRecord();
    RefTable[2].StartLat = 59.5;  // longitude missing
    RefTable[2].EndLat = 60.0;
    // An end longitude of -997.5 still counts as present, so series 2 has an end position but,
    // lacking a start longitude, no start.
    RefTable[2].EndLon = -997.5;
    RefCount = 2;
    RefTableLoaded = true;

    struct Case {
        int series;
        bool start, end;
    };
    for (Case c : {Case{1, true, false}, Case{2, false, true}, Case{3, false, false}, Case{0, false, false}}) {
        SelSeries = c.series;
        UpdateSensorFlags("");
        EXPECT_EQ(HasStartPos, c.start) << c.series;
        EXPECT_EQ(HasEndPos, c.end) << c.series;
    }
    // Without a loaded table no position is read, even for series 1.
    RefTableLoaded = false;
    SelSeries = 1;
    UpdateSensorFlags("");
    EXPECT_FALSE(HasStartPos);

    // HasPosFile follows MeasFileBase, not the argument: it turns true once a .gp2 file exists
    // next to the base.
    MeasFileBase = (dir / "SET").string();
    UpdateSensorFlags("");
    EXPECT_FALSE(HasPosFile);
    kvtest::writeFileBytes(MeasFileBase + ".gp2", std::string(16, '\0'));
    UpdateSensorFlags("");
    EXPECT_TRUE(HasPosFile);

    UseGpsPos = true;
    BuildColumnTitles();
    EXPECT_EQ(columns(), (std::vector<std::string>{"Ser/3", "Meas/5", "Cond./6", "Temp/6", "Sig T/6",
                                                   "Depth/8", "Date/9", "Time/7", "Lat/12", "Long/13"}));
    UseGpsPos = false;
    BuildColumnTitles();
    // Building fewer columns clears the slot left from the longer build, here slot 8 to an empty
    // title and width 0.
    EXPECT_EQ(ColumnCount, 8);
    EXPECT_EQ(ColumnWidths[8], 0);
    EXPECT_EQ(ColumnTitles[8], "");
}
