// The sonar line formats: every format for one measurement, the examples the
// formats are defined by, what a missing value does, and the S01 position
// and NMEA checksum helpers. Expected texts are worked out from the format
// rules by hand (and checked with a few lines of Python), not taken from the
// formatter.
#include <gtest/gtest.h>

#include "terminal/comm/sonar/sonar_format.h"
#include "terminal/data/date_time.h"

using namespace kvdata;
using namespace kvcomm;

namespace {

constexpr double kMissing = -999;

std::string hex(const std::string& bytes)
{
    static const char d[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

TSonarLineContext context()
{
    TSonarLineContext c;
    c.SourceID = 3;
    c.DestID = 7;
    c.DepthDecimals = 2;
    c.LocalTime = EncodeDate(2024, 3, 7) + EncodeTime(8, 5, 9, 0);
    return c;
}

} // namespace

TEST(SonarLineFormats, EveryFormatForOneMeasurement)
{
    // Measurement 12: S 35, C 42.914 mS/cm, T 15 degC, depth 10.25 m, SV 1507.12 m/s.
    const struct {
        int format;
        const char* text;
    } rows[] = {
        {slfReson8125s, " 15.0000, 4.29140,  10.250,  35.0000, 1507.120\r\n"},
        {slfReson8125l, " 15.0000, 4.29140,   10.250,  35.0000, 1507.120\r\n"},
        {slfSimrad1, "*000010.25\r\n"},
        {slfMevoNmea, "$PMEVO,42.91400,35.0000,15.0000,10.250,1507.120,2024/03/07,08:05:09*79\r\n"},
        {slfMevoEcho, "N00012 S35.000 T+15.000 P0010.25 c1507.12\r\n"},
        {slfMiniSvs2, " 1507.120 m/sec\r\n"},
        {slfKongsbergS01, "10.25,1507.12,15.00,35.00,\r\n"},
        {slfDigiquartz, "*0703014.8664\r\n"},
        {slfMiniSvs3, " 10.250 1507120\r\n"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(FormatSonarLine(r.format, "12", 35.0, 42.914, 15.0, 10.25, 1507.12, context()), r.text)
            << SonarFormatNames[r.format];

    // Format 0 is 12 bytes: v = round(SV x 8), d = round(depth), k = 0x45A8 xor v xor d.
    EXPECT_EQ(hex(FormatSonarLine(slfAtlasKrupp, "12", 35.0, 42.914, 15.0, 10.25, 1507.12, context())),
              "10 02 AA 55 2F 19 00 0A 6A BB 10 03");
    EXPECT_EQ(hex(FormatSonarLine(slfAtlasKrupp, "", 35.0, 42.914, 15.0, 10.4, 1500.0, context())),
              "10 02 AA 55 2E E0 00 0A 6B 42 10 03");
    // A missing sound velocity (and no salinity to compute it from) counts as 0.
    EXPECT_EQ(hex(FormatSonarLine(slfAtlasKrupp, "", kMissing, 42.914, 15.0, 10.4, kMissing, context())),
              "10 02 AA 55 00 00 00 0A 45 A2 10 03");
    // A depth above the surface (a probe on deck, a chart datum) or a missing
    // one is 0 m, not 65535: k = 0x45A8 xor 0x2EE0 = 0x6B48.
    for (double depth : {-0.6, -5.0, -0.4, kMissing})
        EXPECT_EQ(hex(FormatSonarLine(slfAtlasKrupp, "", 35.0, 42.914, 15.0, depth, 1500.0, context())),
                  "10 02 AA 55 2E E0 00 00 6B 48 10 03")
            << depth;

    EXPECT_EQ(FormatSonarLine(10, "12", 35.0, 42.914, 15.0, 10.25, 1507.12), "");
    EXPECT_EQ(FormatSonarLine(-1, "12", 35.0, 42.914, 15.0, 10.25, 1507.12), "");
}

TEST(SonarLineFormats, MissingValuesAndSigns)
{
    const TSonarLineContext c = context();
    // The minus sign goes first and a temperature of 0 has no sign of its own.
    EXPECT_EQ(FormatSonarLine(slfMevoEcho, "12", 35.0, kMissing, 0.0, -0.5, 1480.0, c),
              "N00012 S35.000 T-00.000 P-000.50 c1480.00\r\n");
    EXPECT_EQ(FormatSonarLine(slfDigiquartz, "", 35.0, kMissing, 5.0, -0.5, 1480.0, c), "*0703-00.7252\r\n");
    EXPECT_EQ(FormatSonarLine(slfMevoEcho, "7", kMissing, 42.914, -1.5, 3.0, kMissing, c),
              "N00007 C42.914 T-01.500 P0003.00\r\n");
    // A line that is not a positive number is echoed.
    EXPECT_EQ(FormatSonarLine(slfMevoEcho, "S 35.00 T 15.0", 35.0, kMissing, 15.0, 1.0, 1500.0, c),
              "S 35.00 T 15.0\r\n");
    EXPECT_EQ(FormatSonarLine(slfMevoEcho, "0", 35.0, kMissing, 15.0, 1.0, 1500.0, c), "0\r\n");

    EXPECT_EQ(FormatSonarLine(slfMiniSvs2, "", kMissing, kMissing, 15.0, 1.0, kMissing, c), "\r\n");
    EXPECT_EQ(FormatSonarLine(slfMiniSvs2, "", kMissing, kMissing, 15.0, 1.0, 999.5, c), " 999.500 m/sec\r\n");
    EXPECT_EQ(FormatSonarLine(slfSimrad1, "", 35.0, kMissing, 15.0, kMissing, 1500.0, c), "");
    // The depth column's decimals come from its descriptor: an absurd count
    // is bounded where the text is made.
    TSonarLineContext wide = c;
    wide.DepthDecimals = 2147483647;
    EXPECT_EQ(FormatSonarLine(slfSimrad1, "", 35.0, kMissing, 15.0, 10.25, 1500.0, wide),
              "*000010.250000000000000000\r\n");
    EXPECT_EQ(FormatSonarLine(slfKongsbergS01, "", kMissing, 42.0, 4.0, 2.0, 1470.5, c), "2.00,1470.50,4.00,,\r\n");
    // The depth field keeps six characters: 1234.5678 m with one decimal.
    EXPECT_EQ(FormatSonarLine(slfMiniSvs3, "", kMissing, kMissing, 15.0, 1234.5678, 1500.0, c),
              " 1234.6 1500000\r\n");

    // Salinity from conductivity (42.914 mS/cm at 15 degC and 0 dbar is 35),
    // and nothing at all for 0.
    EXPECT_EQ(FormatSonarLine(slfReson8125s, "", kMissing, 42.914, 15.0, 0.0, 1500.0, c),
              " 15.0000, 4.29140,   0.000,  35.0000, 1500.000\r\n");
    EXPECT_EQ(FormatSonarLine(slfReson8125s, "", kMissing, kMissing, kMissing, kMissing, kMissing, c),
              "  0.0000, 0.00000,   0.000,   0.0000,    0.000\r\n");
    // Nothing is computed from a missing temperature or depth: what cannot be
    // computed counts as 0 where the format fills in, and is left out or
    // empty where it has no field for it; an S01 line or a pressure without
    // a depth is not sent.
    const struct {
        int format;
        double S, C, T, depth, SV;
        const char* text;
    } gaps[] = {
        {slfReson8125s, kMissing, 42.914, kMissing, 10.0, kMissing, "  0.0000, 4.29140,  10.000,   0.0000,    0.000\r\n"},
        {slfReson8125s, 35.0, kMissing, kMissing, 10.0, kMissing, "  0.0000, 0.00000,  10.000,  35.0000,    0.000\r\n"},
        {slfReson8125l, 35.0, kMissing, 15.0, kMissing, kMissing, " 15.0000, 0.00000,    0.000,  35.0000,    0.000\r\n"},
        {slfMevoEcho, 35.0, kMissing, kMissing, 3.0, kMissing, "N00007 S35.000 P0003.00\r\n"},
        {slfKongsbergS01, 35.0, kMissing, kMissing, 2.0, 1470.5, "2.00,1470.50,,35.00,\r\n"},
        {slfKongsbergS01, 35.0, kMissing, kMissing, 2.0, kMissing, "2.00,,,35.00,\r\n"},
        {slfKongsbergS01, 35.0, kMissing, 4.0, kMissing, 1470.5, ""},
        {slfDigiquartz, 35.0, kMissing, 5.0, kMissing, 1480.0, ""},
    };
    for (const auto& g : gaps)
        EXPECT_EQ(FormatSonarLine(g.format, "7", g.S, g.C, g.T, g.depth, g.SV, c), g.text)
            << SonarFormatNames[g.format] << " S " << g.S << " C " << g.C << " T " << g.T << " depth " << g.depth;

    // A missing sound velocity is computed: the UNESCO check value for S 40,
    // T 40 degC and 10000 dbar is 1731.995 m/s.
    const std::string line = FormatSonarLine(slfReson8125s, "", 40.0, kMissing, 40.0, 10000.0, kMissing, c);
    EXPECT_EQ(line.substr(line.size() - 11), " 1731.995\r\n");
}

TEST(SonarLineFormats, ChecksumAndS01Position)
{
    // A published sentence and its checksum.
    EXPECT_EQ(NmeaChecksum("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), "47");
    EXPECT_EQ(NmeaChecksum("$"), "00");

    EXPECT_EQ(S01LatitudeText(59.5), "5930.00,N,");
    EXPECT_EQ(S01LatitudeText(-5.125), "0507.50,S,");
    EXPECT_EQ(S01LongitudeText(10.25), "01015.00,E,");
    EXPECT_EQ(S01LongitudeText(-123.0), "12300.00,W,");
    // Minutes that round to 60 carry into the degrees.
    EXPECT_EQ(S01LatitudeText(59.99999), "6000.00,N,");
    EXPECT_EQ(S01LongitudeText(-9.999999), "01000.00,W,");

    EXPECT_EQ(SonarFormatList().size(), 10u);
    EXPECT_EQ(SonarFormatList()[7], "Kongsberg.S01");
}
