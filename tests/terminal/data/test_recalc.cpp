// Recalculation commands of the open set: sound velocity with the old main
// file kept as .STD, conversion between conductivity and salinity into a new
// set, the repair of a column converted once too often, and the derived
// columns of a fresh download.
#include <gtest/gtest.h>

#include "file_set_fixture.h"
#include "terminal/data/computing.h"
#include "terminal/data/recalc.h"
#include "terminal/data/seawater.h"

using namespace kvdata;

using namespace fstest;

namespace {

// The progress form as the recalculations see it: the labels it showed, and
// a Cancel click at a chosen step.
class ProgressForm : public TComputingView {
public:
    void ShowComputing() override { ++shows; }
    void HideComputing() override { ++hides; }
    void UpdateComputing() override
    {
        if (labels.empty() || labels.back() != ComputingProgress.Label())
            labels.push_back(ComputingProgress.Label());
    }
    void ProcessMessages() override
    {
        if (++pumps == cancelAt)
            ComputingProgress.Cancel();
    }
    std::vector<std::string> labels;
    int shows = 0, hides = 0, pumps = 0;
    int cancelAt = -1;
};

class Recalc : public FileSetTest {
protected:
    void SetUp() override
    {
        FileSetTest::SetUp();
        ComputingProgress.SetView(&form);
    }
    void TearDown() override
    {
        ComputingProgress.SetView(nullptr);
        FileSetTest::TearDown();
    }
    ProgressForm form;
    const std::vector<std::string>& labels = form.labels;
};

} // namespace

TEST_F(Recalc, SoundVelocityKeepsTheOldMainFileAsSTD)
{
    make({"cond_only"});
    ASSERT_TRUE(open("CAST1"));
    const std::string old = bytes("CAST1.KV5");
    ComputeSoundVelocityFile();  // no sound velocity yet: no question
    EXPECT_EQ(shown(), std::vector<std::string>{base("CAST1") + ".KV5\rThis file is renamed\rto: " + base("CAST1")
                                                + ".STD"});
    EXPECT_EQ(bytes("CAST1.STD"), old);
    const std::string now = bytes("CAST1.KV5");
    EXPECT_EQ(at<int32_t>(now, 6), 0x1E);  // sound velocity added to the mask
    for (int i = 0; i < 8; ++i) {
        const TMeasRecord& r = MeasRec(i);
        EXPECT_DOUBLE_EQ(+r.SoundVel, SoundVelocity(+r.Press, +r.Temp, Salinity(+r.Press, +r.Cond, +r.Temp)));
        EXPECT_EQ(at<double>(now, 52u * (i + 1) + 44), +r.SoundVel);
    }
    EXPECT_EQ(labels, std::vector<std::string>{"Computing sound velocity"});
    EXPECT_EQ(form.shows, 1);
    EXPECT_EQ(form.hides, 1);

    // With sound velocity present the user is asked; No changes nothing.
    resetPrompt();
    scripted().push("no");
    const auto before = snapshot(dir.path());
    ComputeSoundVelocityFile();
    EXPECT_EQ(shown(), std::vector<std::string>{"Do you want to recalculate sound velocity for this STDc-file"});
    EXPECT_EQ(snapshot(dir.path()), before);
}

TEST_F(Recalc, ConversionWritesANewSetWithBothPrimaries)
{
    make({"cond_only", "plain=0x0D"});
    kvtest::writeFileBytes(dir / "CAST1.INI", "[Optional]\r\nHeading=X\r\n");
    ASSERT_TRUE(open("CAST1"));
    scripted().push(base("CONV.KV5"));
    ConvertConductivityFile();
    EXPECT_EQ(MeasFileBase, base("CONV"));
    EXPECT_EQ(SaveDialog.InitialDir, dir.str());
    EXPECT_EQ(+MeasHeader.SensorMask, 0x0F);
    EXPECT_EQ(labels, (std::vector<std::string>{"Computing salinity", "Computing sound velocity"}));
    const std::string kv5 = bytes("CONV.KV5");
    ASSERT_EQ(kv5.size(), 52u * 9);
    EXPECT_EQ(at<int32_t>(kv5, 6), 0x0F);
    EXPECT_NEAR(at<double>(kv5, 52 + 12), 35.0, 1e-6);
    EXPECT_EQ(bytes("CONV.INI"), bytes("CAST1.INI"));

    // Declining to replace an existing set leaves everything as it was.
    ASSERT_TRUE(open("P0D"));
    resetPrompt();
    scripted().push(base("CONV.KV5"));
    scripted().push("no");
    const auto before = snapshot(dir.path());
    ConvertConductivityFile();
    EXPECT_EQ(MeasFileBase, base("P0D"));
    EXPECT_EQ(+MeasHeader.SensorMask, 0x0D);
    EXPECT_EQ(snapshot(dir.path()), before);
    ASSERT_EQ(scripted().messages.size(), 1u);
    EXPECT_EQ(scripted().messages[0].text, base("CONV") + ".KV5\rThis file already exists.\rDo you want to replace it?");
    EXPECT_TRUE(scripted().messages[0].beep);

    // Converting onto its own name writes in place with a backup and copies no settings.
    resetPrompt();
    scripted().push(base("P0D.KV5"));
    scripted().push("yes");
    ConvertConductivityFile();
    EXPECT_TRUE(exists("P0D.~KV5"));
    EXPECT_EQ(at<int32_t>(bytes("P0D.KV5"), 6), 0x0F);
    EXPECT_FALSE(exists("P0D.INI"));
}

TEST_F(Recalc, CorrectionUndoesOneConversionTooMany)
{
    make({"plain=0x0E"});
    ASSERT_TRUE(open("P0E"));
    std::vector<TMeasRecord> old;
    for (int i = 0; i < 8; ++i)
        old.push_back(MeasRec(i));
    MeasHeader.OrigFileType = 9;
    scripted().push(base("FIXED.KV5"));
    CorrectWrongSalinity();
    EXPECT_EQ(+MeasHeader.OrigFileType, -9);
    EXPECT_EQ(labels, (std::vector<std::string>{"Correcting conductivity", "Computing sound velocity"}));
    for (int i = 0; i < 8; ++i) {
        const TMeasRecord& o = old[i];
        const double cond = Salinity(o.Press, o.Cond, o.Temp);
        EXPECT_DOUBLE_EQ(+MeasRec(i).Cond, cond);
        EXPECT_DOUBLE_EQ(+MeasRec(i).Sal, Salinity(+o.Press, cond, +o.Temp));
    }
    EXPECT_EQ(at<int16_t>(bytes("FIXED.KV5"), 12), -9);

    // A set already marked stays marked.
    scripted().push(base("FIXED2.KV5"));
    CorrectWrongSalinity();
    EXPECT_EQ(+MeasHeader.OrigFileType, -9);
}

// Cancel on the progress form leaves the open set and its files as they were.
TEST_F(Recalc, CancelledRecalculationsLeaveTheSetAsItWas)
{
    make({"cond_only"});
    ASSERT_TRUE(open("CAST1"));
    std::vector<TMeasRecord> old;
    for (int i = 0; i < 8; ++i)
        old.push_back(MeasRec(i));
    const TMeasFileHeader header = MeasHeader;
    const auto unchanged = [&] {
        EXPECT_EQ(MeasFileBase, base("CAST1"));
        EXPECT_EQ(std::memcmp(&MeasHeader, &header, sizeof header), 0);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(std::memcmp(&MeasRec(i), &old[i], sizeof old[i]), 0) << i;
    };
    const auto files = snapshot(dir.path());

    // Sound velocity: the main file is renamed before the loop and gets its
    // name back.
    form.pumps = 0;
    form.cancelAt = 2;  // the first step of the loop
    ComputeSoundVelocityFile();
    unchanged();
    EXPECT_EQ(snapshot(dir.path()), files);
    EXPECT_EQ(form.hides, 1);
    EXPECT_FALSE(ComputingProgress.Running());

    // The conversions: nothing written, the name and the mask as before.
    for (const auto command : {&ConvertConductivityFile, &CorrectWrongSalinity}) {
        resetPrompt();
        scripted().push(base("CONV.KV5"));
        form.pumps = 0;
        form.cancelAt = 2;
        command();
        unchanged();
        EXPECT_EQ(snapshot(dir.path()), files);
        EXPECT_TRUE(shown().empty());
    }
}

// The progress logic: one form for nested operations, Cancel, and a close
// request that cancels the work and closes the window when it has ended.
TEST(ComputingProgressLogic, NestsCancelsAndClosesAfterTheWork)
{
    ProgressForm form;
    ComputingProgress.SetView(&form);
    int closed = 0;
    const auto close = [&closed] { ++closed; };

    EXPECT_TRUE(ComputingProgress.RequestClose(close));  // nothing runs: close now
    {
        TComputingScope outer("Exporting");
        EXPECT_FALSE(outer.Step(1, 10));
        {
            TComputingScope inner("Computing salinity", false);  // cannot be broken off
            EXPECT_FALSE(ComputingProgress.CanCancel());
            EXPECT_FALSE(ComputingProgress.RequestClose(close));
            EXPECT_FALSE(inner.Step(5, 8));  // it goes on
            EXPECT_TRUE(ComputingProgress.CloseRequested());
        }
        // Back in the outer operation, which the waiting close request cancels.
        EXPECT_EQ(ComputingProgress.Label(), "Exporting");
        EXPECT_TRUE(outer.Step(2, 10));
        EXPECT_EQ(closed, 0);
    }
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(form.shows, 1);
    EXPECT_EQ(form.hides, 1);
    EXPECT_EQ(ComputingProgress.Label(), TComputingLogic::DefaultLabel);
    EXPECT_FALSE(ComputingProgress.CloseRequested());

    // Cancel counts for this operation only.
    {
        TComputingScope work("Exporting");
        ComputingProgress.Cancel();
        EXPECT_TRUE(work.Step(1, 2));
    }
    {
        TComputingScope work("Exporting");
        EXPECT_FALSE(work.Step(1, 2));
    }
    EXPECT_EQ(closed, 1);
    ComputingProgress.SetView(nullptr);
}

TEST_F(Recalc, DerivedColumnsOfADownloadAreFilledInMemory)
{
    MeasFileBase = base("DL");
    MeasHeader.SensorMask = 0x0D;  // salinity only
    UpdateSensorFlags("");
    TMeasRecord r = EmptyMeasRecord();
    r.Sal = 35.0;
    r.Temp = 15.0;
    r.Press = 0.0;
    ASSERT_TRUE(AppendMeasRecord(r));
    r.Sal = -999.0;  // a masked value stays masked
    ASSERT_TRUE(AppendMeasRecord(r));
    RecalcDerivedValues(MeasFileBase);
    EXPECT_NEAR(+MeasRec(0).Cond, 42.914, 1e-6);
    EXPECT_DOUBLE_EQ(+MeasRec(0).SoundVel, SoundVelocity(0.0, 15.0, 35.0));
    EXPECT_EQ(+MeasRec(1).Cond, -999.0);
    EXPECT_EQ(+MeasRec(1).SoundVel, -999.0);
    EXPECT_EQ(+MeasHeader.SensorMask, 0x1F);
    EXPECT_FALSE(exists("DL.KV5"));  // nothing written

    // With S, C and c nothing is done.
    TMeasRecord changed = MeasRec(0);
    changed.Cond = 1.0;
    MeasRec(0) = changed;
    RecalcDerivedValues(MeasFileBase);
    EXPECT_EQ(+MeasRec(0).Cond, 1.0);
}
