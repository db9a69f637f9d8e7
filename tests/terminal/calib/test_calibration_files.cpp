// The calibration dialog's text files as they come from other machines: a
// temperature record (InstCalT_), a conductivity record (InstCalC_) and a
// drift file (InstDrift_) each read the same in the ten forms their line ends
// can take; a file that gives no data changes nothing on its page and is
// told, naming the file, through the dialog's "Inst file" and drift load
// buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/prompt.h"
#include "silent_terminal.h"
#include "support/line_ends.h"
#include "support/temp_dir.h"
#include "terminal/calib/conductivity/conductivity_page.h"
#include "terminal/calib/drift/drift_page.h"
#include "terminal/calib/raw_data/cal_raw_logic.h"
#include "terminal/calib/records/cal_records.h"
#include "terminal/calib/thermistor/thermistor_page.h"
#include "terminal/comm/qr_obj_comm.h"

using namespace kvdata;
using namespace kvcomm;

namespace {

// A temperature record as the Temperature page saves it (the "Out" lines are
// for the reader of the file; loading recalculates them).
const std::string kTemperatureRecord = "Instr: 1234\r\n"
                                       "4Coeff: 1\r\n"
                                       "OldKelvin: 0\r\n"
                                       "LSQFIT: 1\r\n"
                                       "R1: 2626.567\r\nR2: 2109.377\r\nR3: 1708.155\r\nR4: 1393.826\r\nR6: 944.386\r\n"
                                       "T1: -0.00910\r\nT2: 4.99300\r\nT3: 9.99630\r\nT4: 14.99960\r\nT6: 24.92620\r\n"
                                       "Out A: +1.0000000000E-03\r\nOut B: +2.0000000000E-04\r\n"
                                       "Out C: +3.0000000000E-07\r\nOut D: +4.0000000000E-08\r\n";

const std::string kConductivityRecord = "Instr: 1234\r\n"
                                        "2p formula {a+bx+cx^2}\r\n"
                                        "N1: 15085\r\nN2: 24777\r\nN3: 37543\r\nN4: 42728\r\n"
                                        "C1: 17.9668\r\nC2: 29.5970\r\nC3: 44.9440\r\nC4: 51.1524\r\n"
                                        "Out A3: +2.2337070000E-01\r\nOut B3: +1.8511390000E-02\r\n"
                                        "Out C3: +1.3847040000E-07\r\n";

const std::string kDriftFile = ";0.5;5.0;10.0;15.0;20.0;24.0;28.0;32.0;36.0\r\n"
                               ";0.52;5.01;10.03;15.02;20.01;;;;\r\n"
                               "50;1118;1142;1170;1200;1234;;;;\r\n"
                               "80;1830;1866;1905;1950;2000;;;;\r\n"
                               "220;5020;5101;5190;5290;5400;;;;\r\n";

// Columns 1 and 2 of the rows of a table, as committed.
std::vector<std::pair<std::string, std::string>> cells(const TPointTable& t)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (int r = 1; r <= t.RowCount(); ++r)
        out.emplace_back(t.Cell(1, r), t.Cell(2, r));
    return out;
}

using Cells = std::vector<std::pair<std::string, std::string>>;

using caltest::SilentTerminal;

class CalibrationFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ExactFitPoints = {};
        KelvinOffset = 273.15;
        ResetDriftTemps();
    }
    void TearDown() override { ResetDriftTemps(); }
};

} // namespace

// Each form of each file gives what its CR LF form gives: the instrument
// number, the options or formula, the points (and so the coefficients the
// page works out from them), the drift table, levels and bath temperatures.
TEST_F(CalibrationFiles, EveryLineEndFormReadsAsItsCrLfForm)
{
    const Cells temperaturePoints = {{"2626.567", "-0.00910"}, {"2109.377", "4.99300"}, {"1708.155", "9.99630"},
                                     {"1393.826", "14.99960"}, {"", ""},                  {"944.386", "24.92620"}};
    TThermistorPage tReference;
    ASSERT_FALSE(LoadTemperatureRecord(tReference, kTemperatureRecord).NoData);
    for (const auto& form : kvtest::lineEndForms(kTemperatureRecord)) {
        SCOPED_TRACE("temperature record, " + form.name);
        TThermistorPage page;
        const TRecordLoad r = LoadTemperatureRecord(page, form.text);
        EXPECT_FALSE(r.NoData);
        EXPECT_TRUE(r.HasInstrument);
        EXPECT_EQ(r.Instrument, "1234");
        EXPECT_EQ(r.Problem, "");
        EXPECT_EQ(page.CoefCount, 4);
        EXPECT_FALSE(page.OldKelvin);
        EXPECT_TRUE(page.Lsqfit);
        EXPECT_EQ(cells(page.Table), temperaturePoints);
        EXPECT_EQ(page.TempCount(), 5);
        EXPECT_EQ(page.Coef, tReference.Coef);
    }

    const Cells conductivityPoints = {{"15085.0", "17.966800"}, {"24777.0", "29.597000"}, {"37543.0", "44.944000"},
                                      {"42728.0", "51.152400"}, {"", ""}};
    TConductivityPage cReference;
    ASSERT_FALSE(LoadConductivityRecord(cReference, kConductivityRecord).NoData);
    for (const auto& form : kvtest::lineEndForms(kConductivityRecord)) {
        SCOPED_TRACE("conductivity record, " + form.name);
        TConductivityPage page;
        const TRecordLoad r = LoadConductivityRecord(page, form.text);
        EXPECT_FALSE(r.NoData);
        EXPECT_EQ(r.Instrument, "1234");
        EXPECT_EQ(r.Problem, "");
        EXPECT_EQ(page.Formula, 1);
        EXPECT_EQ(cells(page.Table), conductivityPoints);
        EXPECT_EQ(page.CondCount(), 4);
        EXPECT_EQ(page.Coef, cReference.Coef);
    }

    const double temps[9] = {0.52, 5.01, 10.03, 15.02, 20.01, 0, 0, 0, 0};
    const double levels[3][9] = {{1118, 1142, 1170, 1200, 1234, 0, 0, 0, 0},
                                 {1830, 1866, 1905, 1950, 2000, 0, 0, 0, 0},
                                 {5020, 5101, 5190, 5290, 5400, 0, 0, 0, 0}};
    for (const auto& form : kvtest::lineEndForms(kDriftFile)) {
        SCOPED_TRACE("drift file, " + form.name);
        ResetDriftTemps();
        DriftTemp(0) = -1;  // the file's bath temperatures replace the program's
        TDriftPage page;
        EXPECT_TRUE(page.LoadText(form.text));
        EXPECT_EQ(page.Levels, (std::array<double, 3>{50, 80, 220}));
        for (int k = -4; k <= 4; ++k) {
            EXPECT_EQ(DriftTemp(k), (std::array<double, 9>{0.5, 5, 10, 15, 20, 24, 28, 32, 36})[k + 4]) << k;
            EXPECT_EQ(page.Value(1, k), temps[k + 4]) << k;
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(page.Value(i + 2, k), levels[i][k + 4]) << i << "," << k;
        }
        EXPECT_EQ(page.Cell(0, 3), "80");
        EXPECT_EQ(page.Cell(2, 2), "34");  // the Low group's difference from 20 degrees
    }
}

// A record or drift file that gives no data (no point: no resistance or
// factor line with a value; no reading in the drift table) changes nothing on its page: not the points,
// not the options or formula, not the bath temperatures or levels, and it
// reports no instrument number.
TEST_F(CalibrationFiles, AFileWithoutDataChangesNothing)
{
    TThermistorPage t;
    ASSERT_FALSE(LoadTemperatureRecord(t, kTemperatureRecord).NoData);
    const Cells tBefore = cells(t.Table);
    const auto tCoef = t.Coef;
    for (const std::string& record : {std::string("Instr: 99\r\n4Coeff: 0\r\nOldKelvin: 1\r\nOut A: +1.0E-03\r\n"),
                                      std::string("Instr: 99\r\n4Coeff: 0\r\nR1: \r\nR2: x\r\nT1: 5\r\n"),
                                      std::string("Instr: 99\r\n4Coeff: 0\r\nR1x: 2626.567\r\n"), std::string()}) {
        SCOPED_TRACE(record);
        const TRecordLoad r = LoadTemperatureRecord(t, record);
        EXPECT_TRUE(r.NoData);
        EXPECT_FALSE(r.HasInstrument);
        EXPECT_EQ(cells(t.Table), tBefore);
        EXPECT_EQ(t.CoefCount, 4);
        EXPECT_FALSE(t.OldKelvin);
        EXPECT_EQ(t.Coef, tCoef);
    }

    TConductivityPage c;
    ASSERT_FALSE(LoadConductivityRecord(c, kConductivityRecord).NoData);
    const Cells cBefore = cells(c.Table);
    const TRecordLoad r = LoadConductivityRecord(c, "Instr: 99\r\nLinear formula {a+bx}\r\nOut A3: +1.0E+00\r\n");
    EXPECT_TRUE(r.NoData);
    EXPECT_EQ(c.Formula, 1);
    EXPECT_EQ(cells(c.Table), cBefore);

    TDriftPage d;
    ASSERT_TRUE(d.LoadText(kDriftFile));
    const double level = d.Value(2, -4);
    for (const std::string& file : {std::string(";1;2;3;4;5;6;7;8;9\r\n"),
                                    std::string(";1;2;3;4;5;6;7;8;9\r\n;;;;;;;;;\r\n7;;;;;;;;;\r\n8;0;0\r\n9\r\n"),
                                    std::string()}) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(d.LoadText(file));
        EXPECT_EQ(DriftTemp(-4), 0.5);
        EXPECT_EQ(d.Levels, (std::array<double, 3>{50, 80, 220}));
        EXPECT_EQ(d.Value(2, -4), level);
        EXPECT_EQ(d.Value(1, 0), 20.01);
    }
}

// Through the dialog's load buttons: a file without data is told, naming the
// file, and neither the pages nor the instrument number change; a file with
// data in any form loads.
TEST_F(CalibrationFiles, TheLoadButtonsSayAFileHoldsNoData)
{
    auto& prompt = dynamic_cast<platform::ScriptedPrompt&>(platform::prompt());
    TQrObjComm link;
    SilentTerminal terminal;
    TCalRawLogic d{link, terminal};
    d.InstrumentNumber = "1234";
    kvtest::TempDir dir;

    ASSERT_FALSE(LoadTemperatureRecord(d.Temperature, kTemperatureRecord).NoData);
    const Cells before = cells(d.Temperature.Table);
    const std::string empty = (dir / "InstCalT_77_20240131_142500.txt").string();
    kvtest::writeFileBytes(empty, "Instr: 77\r4Coeff: 0\rOut A: +1.0E-03\r");
    prompt.push(empty);
    prompt.push("ok");
    EXPECT_FALSE(d.LoadRecord(TCalRawLogic::TemperaturePage));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "No data in " + empty + ":\r\nnothing was read.");
    EXPECT_EQ(prompt.messages[0].icon, platform::Icon::Warning);
    EXPECT_EQ(d.InstrumentNumber, "1234");
    EXPECT_EQ(cells(d.Temperature.Table), before);
    EXPECT_EQ(d.Temperature.CoefCount, 4);

    const std::string cr = (dir / "InstCalC_55_20240131_142500.txt").string();
    std::string crText = "Instr: 55" + kConductivityRecord.substr(kConductivityRecord.find("\r\n"));
    crText.erase(std::remove(crText.begin(), crText.end(), '\n'), crText.end());
    kvtest::writeFileBytes(cr, crText);
    prompt.push(cr);
    EXPECT_TRUE(d.LoadRecord(TCalRawLogic::ConductivityPage));
    EXPECT_EQ(d.InstrumentNumber, "55");
    EXPECT_EQ(d.Conductivity.CondCount(), 4);
    EXPECT_EQ(prompt.messages.size(), 1u);

    ASSERT_TRUE(d.Drift.LoadText(kDriftFile));
    const std::string drift = (dir / "InstDrift_4321_20240131_142500.txt").string();
    kvtest::writeFileBytes(drift, ";1;2;3;4;5;6;7;8;9\r;;;;;;;;;\r7;;;\r");
    prompt.push(drift);
    prompt.push("ok");
    EXPECT_FALSE(d.LoadDrift());
    ASSERT_EQ(prompt.messages.size(), 2u);
    EXPECT_EQ(prompt.messages[1].text, "No data in " + drift + ":\r\nnothing was read.");
    EXPECT_EQ(d.InstrumentNumber, "55");  // not the 4321 of the file's name
    EXPECT_EQ(d.Drift.Levels, (std::array<double, 3>{50, 80, 220}));
    EXPECT_EQ(DriftTemp(-4), 0.5);

    std::string driftCr = kDriftFile;
    driftCr.erase(std::remove(driftCr.begin(), driftCr.end(), '\n'), driftCr.end());
    kvtest::writeFileBytes(drift, driftCr);
    d.Drift.Levels = {51, 82, 221};
    prompt.push(drift);
    EXPECT_TRUE(d.LoadDrift());
    EXPECT_EQ(d.InstrumentNumber, "4321");
    EXPECT_EQ(d.Drift.Levels, (std::array<double, 3>{50, 80, 220}));
    EXPECT_EQ(prompt.messages.size(), 2u);
}
