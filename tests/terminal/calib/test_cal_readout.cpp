// The bath read-outs of the calibration dialog without its window: two
// simulated probes on pseudo-terminals, the instrument under calibration on
// COM1 and the reference on COM2; the download runs as the download dialog
// runs it in its calibration mode. The reference port is borrowed and given
// back, the plateaus fill the conductivity page's columns, and the Compare
// page puts both instruments side by side.
#include <cmath>
#include <cstdio>

#include "sim/simulator.h"
#include "terminal/calib/bath_probe.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "terminal/calib/conductivity/conductivity_page.h"
#include "terminal/calib/readout/cal_readout.h"
#include "terminal/comm/download_harness.h"
#include "terminal/data/globals.h"

using namespace kvdata;
using namespace kvcomm;

using namespace dltest;
namespace fs = std::filesystem;

namespace {

class CalReadout : public DownloadTest {
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        // The instrument under calibration reads raw factors, the reference
        // conductivity.
        inst.startText(caltest::bathProbe(4321, 15000, 24000, 10, 300), kvsim::Setup{kvsim::Transport::Pty, "", {}});
        inst.mapTo(1);
        ref.startText(caltest::bathProbe(777, 35, 50, 0.001, 0.5), kvsim::Setup{kvsim::Transport::Pty, "", {}});
        ref.mapTo(2);
        ASSERT_TRUE(openSerial(link, 1));
        clock.pumpFn = [this](int wait) { loop.poll(wait); };
        host.DataFolder = [this] { return dir.str(); };
        host.AuxComm = &aux;
        host.RefInstPort = [] { return 2; };
        host.CalibrationDownload = [this](bool autoSave) {
            ++downloads;
            session.SetLink(&link);
            session.FileImport = false;
            session.Silent = true;
            session.SaveToFile = autoSave;
            session.KeepUnsaved = true;
            session.FormShow();
            loop.runUntilClosed(20000);
            session.Silent = false;
            session.SaveToFile = true;
            return session.ModalResult;
        };
    }
    void TearDown() override
    {
        link.Close();
        aux.Close();
        DownloadTest::TearDown();
    }

    PumpClock clock;
    TQrObjComm link, aux;
    TDownloadSession session;
    ReceiveLoop loop{link, &session};
    TInstrumentDialogue dialogue{link, loop.terminal};
    TCoefficientDialogue coef{dialogue};
    TConductivityPage page;
    TCalHost host;
    std::string instrument;
    TCalReadout readout{coef, page, host, instrument};
    kvsim::Simulator inst, ref;
    kvtest::TempDir dir{"calreadout"};
    int downloads = 0;
};

// The link moves to the reference port while the borrow lasts; an auxiliary
// link on that port is closed and opened again, and the link comes back to
// its own port, open. Bytes written meanwhile reach the reference probe only.
TEST_F(CalReadout, ReferencePortIsBorrowedAndGivenBack)
{
    ASSERT_TRUE(openSerial(aux, 2));
    {
        TRefPortBorrow borrow(link, &aux, 2);
        EXPECT_EQ(link.Port(), 2);
        EXPECT_TRUE(link.IsOpen());
        EXPECT_FALSE(aux.IsOpen());
        link.WriteText("H");
        EXPECT_TRUE(ref.waitReceived([](const std::string& r) { return r == "H"; }, kvtest::kPatienceMs)) << ref.received();
    }
    EXPECT_EQ(link.Port(), 1);
    EXPECT_TRUE(link.IsOpen());
    EXPECT_TRUE(aux.IsOpen());
    link.WriteText("H");
    EXPECT_TRUE(inst.waitReceived([](const std::string& r) { return r == "H"; }, kvtest::kPatienceMs)) << inst.received();
    EXPECT_EQ(ref.received(), "H");

    // A closed auxiliary link on the reference port stays closed.
    aux.Close();
    {
        TRefPortBorrow borrow(link, &aux, 2);
        EXPECT_FALSE(aux.IsOpen());
    }
    EXPECT_FALSE(aux.IsOpen());
    EXPECT_EQ(link.Port(), 1);
}

// "Read ref inst C" on the reference port: the last series' two baths (the
// middle 30 of each run, their 15th smallest: 35.021 and 50.018) fill the C
// column, the set is kept as CalRefAutoSave, the label names the reference
// and its date, and the link is back on COM1. "Read cal inst N": the raw
// factors 15210 and 24180 fill the N column and the page takes the
// instrument's number.
TEST_F(CalReadout, ReadOutsFillTheConductivityPage)
{
    ASSERT_TRUE(openSerial(aux, 2));
    int changes = 0, instrumentTold = 0;
    readout.Changed = [&] { ++changes; };
    readout.InstrumentChanged = [&] { ++instrumentTold; };
    page.Table.SetCell(1, 1, "999");  // the other column is left alone

    readout.ReadReference();
    EXPECT_EQ(downloads, 1);
    EXPECT_TRUE(scripted().messages.empty()) << scripted().messages[0].text;
    EXPECT_EQ(page.Table.Cell(2, 1), "35.021000");  // as the column shows it
    EXPECT_EQ(page.Table.Cell(2, 2), "50.018000");
    for (int r = 3; r <= page.Table.RowCount(); ++r)
        EXPECT_EQ(page.Table.Cell(2, r), "") << r;
    EXPECT_EQ(page.Table.Cell(1, 1), "999.0");
    EXPECT_EQ(readout.RefLabel, "Inst: 777 - 2024.03.06");
    EXPECT_TRUE(fs::exists(dir.path() / "CalRefAutoSave.KV5"));
    EXPECT_TRUE(readout.ShowRefEnabled);
    EXPECT_FALSE(readout.ShowInstEnabled);
    EXPECT_EQ(link.Port(), 1);
    EXPECT_TRUE(link.IsOpen());
    EXPECT_TRUE(aux.IsOpen());
    EXPECT_FALSE(readout.Running);
    EXPECT_GE(changes, 2);
    // The reference was dumped, told to go on ("H") and the instrument left alone.
    EXPECT_NE(ref.received().find('F'), std::string::npos);
    EXPECT_EQ(ref.received().back(), 'H');
    EXPECT_EQ(inst.received(), "");

    readout.ReadCalibrated();
    EXPECT_EQ(page.Table.Cell(1, 1), "15210.0");
    EXPECT_EQ(page.Table.Cell(1, 2), "24180.0");
    EXPECT_EQ(page.Table.Cell(1, 3), "");
    EXPECT_EQ(instrument, "4321");
    EXPECT_EQ(instrumentTold, 1);
    EXPECT_EQ(readout.CalLabel, "2024.03.06");
    EXPECT_TRUE(fs::exists(dir.path() / "CalInstAutoSave.KV5"));
    EXPECT_TRUE(readout.ShowInstEnabled);
    EXPECT_EQ(page.Table.ValidCount, 2);
}

// The Compare page reads without writing anything: the reference in column
// 1, the calibrated instrument in column 2, their difference in column 3.
TEST_F(CalReadout, CompareShowsBothInstrumentsAndTheirDifference)
{
    // After its calibration the instrument reads conductivity too.
    inst.kill();
    inst.startText(caltest::bathProbe(4321, 35.01, 50.02, 0.001, 0.5), kvsim::Setup{kvsim::Transport::Pty, "", {}});
    inst.mapTo(1);
    link.Close();
    ASSERT_TRUE(openSerial(link, 1));

    readout.CompareReference();
    readout.CompareCalibrated();
    EXPECT_TRUE(scripted().messages.empty()) << scripted().messages[0].text;
    const TCompareTable& t = readout.Compare;
    EXPECT_EQ(t.Cell(1, 0), "Inst: 777");
    EXPECT_EQ(t.Cell(2, 0), "Inst: 4321");
    EXPECT_EQ(t.Rows(), 4);
    const char* want[][4] = {{"1", "35.0210", "35.0310", "-0.0100"},
                             {"2", "50.0180", "50.0380", "-0.0200"},
                             {"3", "", "", ""},
                             {"4", "", "", ""}};
    for (int r = 1; r <= 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(t.Cell(c, r), want[r - 1][c]) << r << "," << c;
    EXPECT_TRUE(std::isnan(t.Value(2, 3)));
    EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing written";
}

// A probe that never answers: nothing is downloaded and the user is told.
TEST_F(CalReadout, SilentInstrumentIsReported)
{
    inst.kill();
    inst.startText("instrument \"KV500\"\nserial 9600 8N1\nstart deaf\nstate deaf\n",
                   kvsim::Setup{kvsim::Transport::Pty, "", {}});
    inst.mapTo(1);
    link.Close();
    ASSERT_TRUE(openSerial(link, 1));
    scripted().lenient = true;
    readout.ReadCalibrated();
    EXPECT_EQ(downloads, 0);
    ASSERT_EQ(scripted().messages.size(), 1u);
    EXPECT_EQ(scripted().messages[0].text, "Could not read instrument");
    EXPECT_EQ(page.Table.Cell(1, 1), "");
}

// The Compare table grows to hold more plateaus than rows.
TEST(CompareTable, GrowsForMorePlateaus)
{
    TCompareTable t;
    t.SetColumn(2, {1, 2, 3, 4, 5, 6}, "Inst: 9");
    EXPECT_EQ(t.Rows(), 6);
    EXPECT_EQ(t.Cell(2, 6), "6.0000");
    EXPECT_EQ(t.Cell(3, 6), "");
    t.SetColumn(1, {1.5}, "Inst: 8");
    EXPECT_EQ(t.Cell(3, 1), "0.5000");
    EXPECT_EQ(t.Cell(3, 2), "");
}

} // namespace
