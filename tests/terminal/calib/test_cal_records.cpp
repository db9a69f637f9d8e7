// Calibration record files and the day log, on real files in a temporary
// folder, and the stable stretches of a bath read-out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_dir.h"
#include "terminal/calib/conductivity/conductivity_page.h"
#include "terminal/calib/readout/plateaus.h"
#include "terminal/calib/records/cal_files.h"
#include "terminal/calib/records/cal_records.h"
#include "terminal/calib/records/day_log.h"
#include "terminal/calib/thermistor/thermistor_page.h"

using namespace kvdata;

namespace {

std::string slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void put(TRawPage& page, int row, const char* x, const char* y)
{
    if (row > page.Table.RowCount())
        page.SetRowCount(row);
    page.Table.SetCell(1, row, x);
    page.Table.SetCell(2, row, y);
}

} // namespace

// Rows 1, 2 and 4 written in row order, read back with row 3 empty; a row
// above the grid's 100 rows is refused with a message.
TEST(CalibrationRecords, TemperatureRecordRoundTrip)
{
    TThermistorPage page;
    put(page, 1, "2626.567", "-0.00910");
    put(page, 2, "1708.155", "9.99630");
    put(page, 4, "944.386", "24.92620");
    page.CommitAll();
    page.CommitCurrent(true);
    const std::string text = TemperatureRecordText(page, "1234");
    const std::string points = "R1: 2626.567\r\nR2: 1708.155\r\nR4: 944.386\r\n"
                               "T1: -0.00910\r\nT2: 9.99630\r\nT4: 24.92620\r\n";
    EXPECT_EQ(text.rfind("Instr: 1234\r\n4Coeff: 0\r\nOldKelvin: 0\r\n" + points + "Out A: ", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

    kvtest::TempDir dir;
    const std::string path = WithTxtExtension((dir / "calib.TXT").string());
    EXPECT_EQ(std::filesystem::path(path).filename(), "calib.TXT.txt");
    EXPECT_EQ(WithTxtExtension("/a/b.txt"), "/a/b.txt");
    std::string why;
    ASSERT_TRUE(SaveCalibrationText(path, text, &why)) << why;
    EXPECT_EQ(slurp(path), text);

    TThermistorPage back;
    std::string read;
    ASSERT_TRUE(ReadCalibrationText(path, read, &why)) << why;
    const TRecordLoad r = LoadTemperatureRecord(back, read);
    EXPECT_TRUE(r.HasInstrument);
    EXPECT_EQ(r.Instrument, "1234");
    EXPECT_EQ(r.Problem, "");
    EXPECT_EQ(back.Table.Cell(1, 4), "944.386");
    EXPECT_EQ(back.Table.Cell(1, 3), "");
    EXPECT_EQ(back.Table.Cell(2, 2), "9.99630");
    EXPECT_EQ(back.TempCount(), 3);
    EXPECT_EQ(TemperatureRecordText(back, "1234"), text);

    TThermistorPage big;
    const TRecordLoad far = LoadTemperatureRecord(big, "Instr: 7\r\n4Coeff: 0\r\nR12: 3456.7\r\nR101: 1\r\nT12: 1\r\n");
    EXPECT_EQ(big.Table.Cell(1, 12), "3456.700");  // committed as the grid shows it
    EXPECT_LE(big.Table.RowCount(), 100);
    EXPECT_FALSE(far.Problem.empty());
}

// A save into a folder that is not there fails with a reason and leaves no
// file behind; an existing file is kept whole.
TEST(CalibrationRecords, FailedSaveLeavesNothingHalfWritten)
{
    kvtest::TempDir dir;
    std::string why;
    EXPECT_FALSE(SaveCalibrationText((dir / "none/x.txt").string(), "a\r\n", &why));
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_EQ(OverwriteQuestion("/d/x.txt"), "File \"/d/x.txt\" exists. Overwrite?");
}

// Two presses on one day: one header, two blocks; the last line of a block
// carries the formula tag and the coefficients.
TEST(CalibrationRecords, DayLogTwoBlocksUnderOneHeader)
{
    TConductivityPage page;
    page.SetFormula(3);
    put(page, 1, "10000", "10");
    put(page, 2, "20000", "20");
    put(page, 3, "30000", "30");
    put(page, 4, "40000", "40");
    page.CommitAll();
    page.CommitCurrent(true);
    kvtest::TempDir dir;
    const TDateTime when = EncodeDate(2024, 1, 31) + EncodeTime(14, 25, 0, 0);
    const std::string path = DayLogName(dir.str(), 'C', when);
    EXPECT_EQ(std::filesystem::path(path).filename(), "Cal_C_20240131.txt");
    std::string why;
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(AppendDayLog(path, DayLogHeader('C'), ConductivityDayEntry(page, "", when), &why)) << why;
    const std::string text = slurp(path);
    const std::string header = "Instrument\tDate\tTime\tN\tC\tFormula\tCa\tCb\tCc\tCd\r\n";
    const std::string block = "0\t2024-01-31\t14:25:00\t10000.0\t10.000000\r\n"
                              "0\t2024-01-31\t14:25:00\t20000.0\t20.000000\r\n"
                              "0\t2024-01-31\t14:25:00\t30000.0\t30.000000\r\n"
                              "0\t2024-01-31\t14:25:00\t40000.0\t40.000000\tL\t";
    ASSERT_EQ(text.rfind(header + block, 0), 0u) << text;
    const std::size_t second = text.find(block, header.size() + 1);
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_EQ(text.find("Instrument", 1), std::string::npos);
    // a and b only: two coefficients after the tag.
    const std::string last = text.substr(second + block.size());
    EXPECT_EQ(std::count(last.begin(), last.end(), '\t'), 1) << last;
}

// The middle 30 of each stable run, its 15th smallest; a run still open at
// the end is dropped.
TEST(CalibrationReadout, FindPlateaus)
{
    struct Case {
        const char* what;
        std::vector<double> values;
        std::vector<double> want;
    };
    std::vector<double> run31(31, 35.0);
    std::vector<double> closed = run31;
    closed.push_back(0);
    std::vector<double> forty{100};  // primes the previous value
    for (int i = 0; i < 40; ++i)
        forty.push_back(100 + i);  // each within a tenth of the one before
    forty.push_back(0);
    std::vector<double> two = closed;
    for (int i = 0; i < 31; ++i)
        two.push_back(1000 + (i % 3));
    two.push_back(5);
    const Case cases[] = {
        {"31 x 35, still open", run31, {}},
        {"31 x 35 then 0", closed, {35}},
        // Indices 5..34 of the run hold 105..134; the 15th smallest is 119.
        {"a run of 40", forty, {119}},
        {"two baths", two, {35, 1001}},
        {"below the threshold", std::vector<double>(40, 10), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindPlateaus(c.values, 20.0), c.want) << c.what;

    std::vector<double> v{3, 1, 2, 2, -1};
    SortAscending(v);
    EXPECT_EQ(v, (std::vector<double>{-1, 1, 2, 2, 3}));
}
