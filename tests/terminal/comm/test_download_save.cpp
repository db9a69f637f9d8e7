// The end of a read-out: masking of read errors, the file name and its folder
// (the main window's save dialog, shared with the conversions), the overwrite
// question, the oxygen fraction rule, the Silent path, the blank
// to the instrument, the raw log, the end-position page, and a save that
// fails (said, retried, the earlier set left whole).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <unistd.h>

#include "terminal/comm/download_harness.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/recalc.h"

using namespace kvdata;
using namespace kvcomm;

using namespace dltest;
namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kDump = {
    "DATE 24-03-05 TIME 12:00:00 INTERVAL 1S",
    "STD 1234",
    "N0001 S35.000 T10.000 P1.00",
    "N0002 S35.100 T11.000 P2.00",
    "N0003 S35.200 T12.000 P3.00",
    "END OF DATA",
};

std::vector<std::string> dumpWith(int index, const std::string& line)
{
    auto d = kDump;
    d[std::size_t(index)] = line;
    return d;
}

std::string bytes(const fs::path& p) { return kvtest::readFileBytes(p); }

// Answers with the scripted prompt and keeps every file choice it is asked.
class ChoiceRecorder : public platform::Prompt {
public:
    explicit ChoiceRecorder(platform::ScriptedPrompt& answers) : answers_(answers) { platform::setPrompt(this); }
    ~ChoiceRecorder() override { platform::setPrompt(&answers_); }
    ChoiceRecorder(const ChoiceRecorder&) = delete;
    ChoiceRecorder& operator=(const ChoiceRecorder&) = delete;
    platform::Answer ask(const platform::Message& m) override { return answers_.ask(m); }
    std::optional<std::string> chooseFile(const platform::FileChoice& c) override
    {
        choices.push_back(c);
        return answers_.chooseFile(c);
    }
    std::optional<std::string> enterText(const platform::TextQuery& q) override { return answers_.enterText(q); }
    std::vector<platform::FileChoice> choices;

private:
    platform::ScriptedPrompt& answers_;
};

} // namespace

class DownloadSave : public DownloadTest {
protected:
    kvtest::TempDir dir{"dl-save"};
    std::string path(const std::string& name) const { return (dir / name).string(); }

    // A read-out asking its questions; the answers in order.
    void run(TDownloadSession& s, const std::vector<std::string>& dump, const std::vector<std::string>& answers)
    {
        for (const auto& a : answers)
            scripted().push(a);
        if (!s.Link)
            s.FileImport = true;
        s.FormShow();
        feedLines(s, dump);
        EXPECT_EQ(scripted().remaining(), 0u) << "answers left over";
    }
};

TEST_F(DownloadSave, SavesTheSetUnderTheChosenNameAndAsksBeforeReplacing)
{
    // A new name: no question besides the file choice.
    TDownloadSession s;
    run(s, kDump, {path("cast.kv5")});
    EXPECT_TRUE(s.Saved);
    EXPECT_EQ(s.ModalResult, mrOK);
    EXPECT_EQ(MeasFileBase, path("cast"));
    EXPECT_EQ(fs::file_size(dir / "cast.KV5"), 52u * 4);
    EXPECT_EQ(fs::file_size(dir / "cast.RF2"), 72u);
    EXPECT_EQ(SaveDialog.InitialDir, dir.str() + "/");
    EXPECT_TRUE(RecordsLoaded && RefTableLoaded && SelectionValid);
    EXPECT_EQ(SelSeries, 1);
    EXPECT_EQ(SelFirst, 0);
    EXPECT_EQ(SelLast, 2);
    EXPECT_EQ(SelInterval, 1);

    // The same name again: replaced only on Yes. No offers the file choice
    // again; cancelling it gives up.
    const std::string before = bytes(dir / "cast.KV5");
    for (const char* answer : {"no", "yes"}) {
        SCOPED_TRACE(answer);
        resetProgramState();
        TDownloadSession again;
        std::vector<std::string> answers{path("cast.KV5"), answer};
        if (std::string(answer) == "no")
            answers.push_back("cancel");
        run(again, dumpWith(2, "N0001 S30.000 T10.000 P1.00"), answers);
        ASSERT_EQ(scripted().messages.size(), 1u);
        const auto& m = scripted().messages.back();
        EXPECT_EQ(m.text, path("cast") + ".KV5\rThis file already exists.\rDo you want to replace it?");
        EXPECT_EQ(m.icon, platform::Icon::Warning);
        EXPECT_TRUE(m.beep);
        const bool replaced = std::string(answer) == "yes";
        EXPECT_EQ(again.Saved, replaced);
        EXPECT_EQ(again.ModalResult, replaced ? mrOK : mrCancel);
        EXPECT_EQ(bytes(dir / "cast.KV5") != before, replaced);
        EXPECT_EQ(fs::exists(dir / "cast.~KV5"), replaced);  // the old set kept as a backup
        if (!replaced) {
            EXPECT_EQ(MeasCount, 0);
        }
    }
}

// A long read-out whose first name is taken: No to replacing it asks for
// another name, and the whole read-out is saved there; the old set stays
// as it was.
// The read-out and the conversions ask in one save dialog, the main
// window's: each opens where the one before saved, starting in the folder
// the window gave it.
TEST_F(DownloadSave, ReadOutAndConversionShareTheMainWindowsSaveDialogFolder)
{
    kvtest::TempDir other{"dl-save-other"};
    SaveDialog.InitialDir = "/data/folder";
    platform::ScriptedPrompt& answers = scripted();
    answers.push(path("cast.kv5"));
    answers.push((other / "conv.KV5").string());
    answers.push((other / "cast2.kv5").string());
    {
        ChoiceRecorder asked(answers);
        TDownloadSession s;
        s.FileImport = true;
        s.FormShow();
        feedLines(s, kDump);
        ASSERT_TRUE(s.Saved);
        ConvertConductivityFile();  // salinity to conductivity
        ASSERT_TRUE(fs::exists(other / "conv.KV5"));
        TDownloadSession next;
        next.FileImport = true;
        next.FormShow();
        feedLines(next, kDump);
        ASSERT_TRUE(next.Saved);
        ASSERT_EQ(asked.choices.size(), 3u);
        EXPECT_EQ(asked.choices[0].initialDir, "/data/folder");
        EXPECT_EQ(asked.choices[1].title, "Save converted file as");
        EXPECT_EQ(asked.choices[1].initialDir, dir.str() + "/");
        EXPECT_EQ(asked.choices[2].initialDir, other.str());
    }
    EXPECT_EQ(answers.remaining(), 0u);
}

TEST_F(DownloadSave, DecliningToReplaceKeepsTheReadOutForAnotherName)
{
    std::vector<std::string> dump{"DATE 24-03-05 TIME 12:00:00 INTERVAL 1S", "TD 1234"};
    char line[64];
    for (int i = 1; i <= 2000; ++i) {
        std::snprintf(line, sizeof line, "N%04d T%.3f P%.2f", i, 10 + 0.001 * i, 0.1 * i);
        dump.push_back(line);
    }
    dump.push_back("END OF DATA");
    kvtest::writeFileBytes(dir / "cast.KV5", "old set");

    TDownloadSession s;
    run(s, dump, {path("cast.KV5"), "no", path("cast2.KV5")});
    EXPECT_EQ(dltest::shown(),
              std::vector<std::string>{path("cast") + ".KV5\rThis file already exists.\rDo you want to replace it?"});
    EXPECT_TRUE(s.Saved);
    EXPECT_EQ(s.ModalResult, mrOK);
    EXPECT_EQ(MeasFileBase, path("cast2"));
    EXPECT_EQ(MeasCount, 2000);
    EXPECT_EQ(bytes(dir / "cast.KV5"), "old set");
    // Every record is in the new set: a header and 2000 records of 52 bytes.
    const std::string kv5 = bytes(dir / "cast2.KV5");
    ASSERT_EQ(kv5.size(), 52u * 2001);
    for (int i : {1, 862, 2000}) {
        int32_t measNo = 0;
        double temp = 0, press = 0;
        const std::size_t off = 52u * std::size_t(i);
        std::memcpy(&measNo, kv5.data() + off + 8, 4);
        std::memcpy(&temp, kv5.data() + off + 28, 8);
        std::memcpy(&press, kv5.data() + off + 36, 8);
        EXPECT_EQ(measNo, i);
        EXPECT_NEAR(temp, 10 + 0.001 * i, 1e-9) << i;
        EXPECT_NEAR(press, 0.1 * i, 1e-9) << i;
    }
}

TEST_F(DownloadSave, ReadErrorsAreMaskedOnlyWithConsent)
{
    const auto damaged = dumpWith(3, "N0002 S35.100 T11..0 P2.00");  // an unreadable temperature
    {
        TDownloadSession s;
        run(s, damaged, {"no", "ok"});
        EXPECT_EQ(dltest::shown(), (std::vector<std::string>{"Errors in readout. Do you want to mask these errors?",
                                                             "Check all connections and press F3 to start new readout."}));
        EXPECT_FALSE(s.Saved);
        EXPECT_TRUE(s.EndSeen);
        EXPECT_EQ(s.ModalResult, mrCancel);
        EXPECT_TRUE(fs::is_empty(dir.path()));
    }
    {
        resetProgramState();
        TDownloadSession s;
        int listShown = 0;
        s.Host.ShowErrorList = [&] { ++listShown; };
        // The unreadable value was stored as 0: the mask keeps it (it is not missing).
        run(s, dumpWith(3, "N0002 S35.100 P2.00 T023"), {"yes", path("masked.KV5")});
        EXPECT_TRUE(s.Saved);
        EXPECT_EQ(listShown, 1);
        EXPECT_DOUBLE_EQ(+MeasRec(1).Temp, 0.0);
    }
    {
        // Silent: the read-out is discarded without a word.
        resetProgramState();
        TDownloadSession s;
        s.Silent = true;
        MeasFileBase = path("silent");
        run(s, damaged, {});
        EXPECT_FALSE(s.Saved);
        EXPECT_TRUE(dltest::shown().empty());
        EXPECT_FALSE(fs::exists(dir / "silent.KV5"));
    }
}

TEST_F(DownloadSave, SkippedNumbersAreRepairedWithANotice)
{
    TDownloadSession s;
    int listShown = 0;
    s.Host.ShowErrorList = [&] { ++listShown; };
    // 3 skipped: a jump of up to 10 is no read error, but the gap is repaired.
    run(s, dumpWith(4, "N0004 S35.400 T14.000 P4.00"), {"ok", path("gap.KV5")});
    EXPECT_EQ(dltest::shown().front(), "Errors in readout will be masked!");
    EXPECT_EQ(listShown, 1);
    EXPECT_TRUE(s.Saved);
    ASSERT_EQ(MeasCount, 4);
    EXPECT_EQ(+MeasRec(2).MeasNo, 3);
    EXPECT_DOUBLE_EQ(+MeasRec(2).Temp, 12.5);  // one step from 11 towards 14
    EXPECT_EQ(ErrList.Lines.front(), "Recovering salinity in measurement nr. 3");
    EXPECT_EQ(+MeasRec(2).Sec, 2);  // stamped from the series start
}

TEST_F(DownloadSave, FileChoiceCancelledOrFolderNotWritable)
{
    {
        TDownloadSession s;
        run(s, kDump, {"cancel"});
        EXPECT_FALSE(s.Saved);
        EXPECT_TRUE(s.EndSeen);
        EXPECT_EQ(s.ModalResult, mrCancel);
    }
    const std::string noFolder = path("missing") + "/cast.KV5";
    {
        resetProgramState();
        TDownloadSession s;
        run(s, kDump, {noFolder, "yes", path("second.KV5")});
        EXPECT_EQ(dltest::shown().front(), "Not able to create file in " + path("missing") + "/\r\nRetry?");
        EXPECT_TRUE(s.Saved);
        EXPECT_TRUE(fs::exists(dir / "second.KV5"));
    }
    {
        resetProgramState();
        TDownloadSession s;
        run(s, kDump, {noFolder, "no"});
        EXPECT_FALSE(s.Saved);
        EXPECT_TRUE(s.EndSeen);
    }
    // Only the one set was written, and no test file was left behind.
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir.path()))
        files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"second.KV5", "second.RF2"}));
}

// A set whose file names are as long as the file system allows is saved:
// neither the folder's test file nor a temporary file takes a longer name.
TEST_F(DownloadSave, ANameAsLongAsTheFileSystemAllowsIsSaved)
{
    const long max = ::pathconf(dir.str().c_str(), _PC_NAME_MAX);
    ASSERT_GT(max, 8);
    const std::string name(std::size_t(max) - 4, 'n');  // + ".KV5"
    TDownloadSession s;
    run(s, kDump, {path(name + ".KV5")});
    EXPECT_TRUE(s.Saved);
    EXPECT_EQ(fs::file_size(dir / (name + ".KV5")), 52u * 4);
    EXPECT_EQ(fs::file_size(dir / (name + ".RF2")), 72u);
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir.path()))
        files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{name + ".KV5", name + ".RF2"}));
}

TEST_F(DownloadSave, OxygenFractionsOfOlderInstrumentsBecomePercent)
{
    struct Case {
        const char* ref;
        const char* ox;
        float stored;
    };
    const Case cases[] = {
        {"STDOX 150", "0.95", 95.0f},
        {"STDOX 250", "0.95", 0.95f},
        {"STDOX 150", "95.5", 95.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ref) + " " + c.ox);
        resetProgramState();
        TDownloadSession s;
        s.Silent = true;
        MeasFileBase = path("ox");
        std::vector<std::string> dump = kDump;
        dump[1] = c.ref;
        dump[2] += std::string(" OX") + c.ox;
        dump[3] += std::string(" OX") + c.ox;  // record 3 has none: stays missing
        run(s, dump, {});
        ASSERT_TRUE(s.Saved);
        const std::string ox = bytes(dir / "ox.OX2");
        ASSERT_EQ(ox.size(), 12u);
        float v[3];
        std::memcpy(v, ox.data(), sizeof v);
        EXPECT_FLOAT_EQ(v[0], c.stored);
        EXPECT_FLOAT_EQ(v[1], c.stored);
        EXPECT_FLOAT_EQ(v[2], c.stored);  // the missing value repaired from the one before
    }
}

TEST_F(DownloadSave, SilentKeepsTheCallersNameAndTheBlankAlwaysGoesOut)
{
    for (bool save : {true, false}) {
        SCOPED_TRACE(save);
        resetProgramState();
        LoopbackPeer peer;
        TDownloadSession s;
        s.SetLink(&peer.link);
        s.Silent = true;
        s.SaveToFile = save;
        MeasFileBase = path(save ? "kept" : "not-kept");
        run(s, kDump, {});
        EXPECT_EQ(peer.sent(), "F ") << "the dump command, then the blank after the end";
        EXPECT_EQ(s.Saved, save);
        EXPECT_EQ(s.ModalResult, save ? mrOK : mrCancel);
        EXPECT_EQ(MeasCount, save ? 3 : 0);
        EXPECT_TRUE(fs::exists(dir / "kept.KV5"));  // written in the first round
        EXPECT_FALSE(fs::exists(dir / "not-kept.KV5"));
        EXPECT_TRUE(dltest::shown().empty());
    }
}

TEST_F(DownloadSave, ARawLogIsDeletedOnlyOnceItsSetIsSaved)
{
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        resetProgramState();
        const fs::path log = dir / (cancel ? "cancelled.txt" : "saved.txt");
        kvtest::writeFileBytes(log, "DATE 24-03-05\r\n");
        TDownloadSession s;
        s.FileImport = true;
        s.FormShow();
        s.RawLogName = log.string();
        if (cancel) {
            feedLines(s, {kDump[0], kDump[1], kDump[2]});
            s.CancelBtnClick();
            scripted().push("ok");
        } else {
            scripted().push(path("logged.KV5"));
            feedLines(s, kDump);
        }
        s.FormClose();
        EXPECT_EQ(fs::exists(log), cancel);
        if (cancel) {
            EXPECT_EQ(dltest::shown().back(), RawLogKeptText + log.string());
            EXPECT_EQ(bytes(log), "DATE 24-03-05\r\n" + kDump[0] + "\r\n" + kDump[1] + "\r\n" + kDump[2] + "\r\n");
        }
    }
}

TEST_F(DownloadSave, EndPositionPageOfALiveLog)
{
    UseGpsPos = true;
    TGpsPanel gps{"60", "30.000", "N", "5", "15.000", "E", true};
    TDownloadSession s;
    s.LogMode = true;
    s.Silent = true;
    s.Host.GpsPanel = [&] { return std::optional<TGpsPanel>(gps); };
    MeasFileBase = path("live");
    s.FormShow();
    // What the typed header gives.
    MeasHeader.SensorMask = smTemp | smDepth;
    MeasHeader.InstrumentNo = 7;
    UpdateSensorFlags("");
    s.SeriesTemplate = TMeasRecord{24, 3, 5, 12, 0, 0, 10, 0, 0, 0, 0, 0, 0};
    s.DateSeen = s.NewSeries = s.RefSeen = true;
    s.LineState = lsData;
    feedLines(s, {"N0001 T 10.0 P 1.0", "N0002 T 11.0 P 2.0"});
    s.StopBtnClick();
    EXPECT_EQ(s.Page, TDownloadPage::EndPos);
    EXPECT_EQ(s.ModalResult, mrNone);  // the end position comes first
    EXPECT_EQ(s.EndPosEdits.LatDeg, "60");

    s.EndPosEdits.LatDeg = "95";
    scripted().push("ok");
    s.OkBtn3Click();
    EXPECT_EQ(dltest::shown().back(), "Error in latitude field. Use ## deg and ##.### decimal minutes.");
    EXPECT_EQ(s.ModalResult, mrNone);
    EXPECT_FALSE(s.Saved);

    s.EndPosEdits.LatDeg = "61";
    s.EndPosEdits.LonEW = "W";
    s.OkBtn3Click();
    EXPECT_EQ(s.ModalResult, mrOK);
    EXPECT_TRUE(s.Saved);
    EXPECT_DOUBLE_EQ(s.EndLat, 61.5);
    EXPECT_DOUBLE_EQ(s.EndLon, -5.25);
    // Every record got the ship's position, and every series its start.
    const std::string gp = bytes(dir / "live.GP2");
    ASSERT_EQ(gp.size(), 32u);
    double p[4];
    std::memcpy(p, gp.data(), sizeof p);
    EXPECT_DOUBLE_EQ(p[0], 60.5);
    EXPECT_DOUBLE_EQ(p[1], 5.25);
    EXPECT_DOUBLE_EQ(+RefTable[1].StartLat, 60.5);
}

// A save that fails, for want of room or because a folder has the name of a
// file of the set: the user is told which file and why and is asked whether
// to retry; meanwhile the read-out is still in memory and every file of the
// folder (an earlier set of the name, its backups) is as it was. Retry, once
// the cause is gone, writes the whole set; No gives the read-out up as a
// cancelled one. An automatic read-out says nothing and ends as failed.
TEST_F(DownloadSave, ASaveThatFailsIsSaidKeepsTheReadOutAndLeavesTheEarlierSetWhole)
{
    // An earlier set of the name, with older backups and settings.
    const std::map<std::string, std::string> earlier = {
        {"cast.KV5", "the earlier set"},     {"cast.RF2", "its series table"},
        {"cast.INI", "[Optional]\r\nHeading=Turbidity\r\n"},
        {"cast.~KV5", "an older set"},       {"cast.~RF2", "an older table"},
    };
    struct Case {
        const char* name;
        bool overEarlier;    // the earlier set is there (the replace question is asked)
        bool folderForTable; // a folder has the series table's name
        rlim_t limit;        // above 0: files may not grow beyond this (the new .RF2 is 72 bytes, the .KV5 208)
        const char* failed;  // the file named
        const char* why;     // how the reason ends
        bool retry;          // the answer to "Retry?"
        bool silent;
    };
    const Case cases[] = {
        {"a folder has the series table's name", false, true, 0, "cast.RF2", "Is a directory", true, false},
        {"the disk fills after the series table", true, false, 150, "cast.KV5", "File too large", true, false},
        {"the disk fills, and no retry", true, false, 150, "cast.KV5", "File too large", false, false},
        {"the disk fills in an automatic read-out", true, false, 150, "cast.KV5", "File too large", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetProgramState();
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        if (c.overEarlier)
            for (const auto& [name, bytes] : earlier)
                kvtest::writeFileBytes(dir / name, bytes);
        if (c.folderForTable)
            fs::create_directory(dir / "cast.RF2");
        const auto before = entries(dir.path());

        std::optional<FileSizeLimit> limit;
        int asked = 0;
        BeforeQuestion question("Could not write", [&] {
            ++asked;
            // Told while the read-out is still here and nothing has moved.
            EXPECT_EQ(MeasCount, 3);
            EXPECT_EQ(+MeasRec(2).MeasNo, 3);
            EXPECT_DOUBLE_EQ(+MeasRec(2).Temp, 12.0);
            EXPECT_EQ(changes(before, entries(dir.path())), std::vector<std::string>{});
            // The cause goes before the answer.
            if (limit)
                limit->lift();
            if (fs::is_directory(dir / "cast.RF2"))
                fs::remove(dir / "cast.RF2");
        });
        std::vector<std::string> answers;
        if (!c.silent) {
            answers.push_back(path("cast.KV5"));
            if (c.overEarlier)
                answers.push_back("yes");
            answers.push_back(c.retry ? "yes" : "no");
            if (c.retry) {
                answers.push_back(path("cast.KV5"));
                if (c.overEarlier)
                    answers.push_back("yes");
            }
        }
        TDownloadSession s;
        s.Silent = c.silent;
        MeasFileBase = path("cast");
        if (c.limit)
            limit.emplace(c.limit);
        run(s, kDump, answers);
        limit.reset();

        const std::string replace = path("cast") + ".KV5\rThis file already exists.\rDo you want to replace it?";
        std::vector<std::string> told;
        platform::Icon icon = platform::Icon::None;
        for (const auto& m : scripted().messages)
            if (m.text != replace) {
                told.push_back(m.text);
                icon = m.icon;
            }
        if (c.silent) {
            EXPECT_EQ(told, std::vector<std::string>{});
            EXPECT_EQ(asked, 0);
        } else {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(asked, 1);
            const std::string& m = told[0];
            const std::string head = "Could not write " + path(c.failed) + "\r";
            const std::string tail = std::string(c.why) + "\r\nRetry?";
            EXPECT_EQ(m.substr(0, head.size()), head) << m;
            EXPECT_TRUE(m.size() > tail.size() && m.substr(m.size() - tail.size()) == tail) << m;
            EXPECT_EQ(icon, platform::Icon::Error);
        }

        const auto after = entries(dir.path());
        if (!c.retry) {
            EXPECT_FALSE(s.Saved);
            EXPECT_TRUE(s.EndSeen);
            EXPECT_EQ(s.ModalResult, mrCancel);
            EXPECT_EQ(MeasCount, 0);
            EXPECT_EQ(changes(before, after), std::vector<std::string>{});
            continue;
        }
        // Saved whole on the retry (the save dialog offering the name that
        // failed): the three records and one series as the dump gives them,
        // the earlier files under their next backup names.
        ASSERT_EQ(question.choices.size(), 2u);
        EXPECT_EQ(question.choices[1].fileName, "cast.KV5");
        EXPECT_TRUE(s.Saved);
        EXPECT_EQ(s.ModalResult, mrOK);
        const std::string kv5 = after.at("cast.KV5");
        ASSERT_EQ(kv5.size(), 52u * 4);
        const double sal[] = {35.0, 35.1, 35.2};
        for (int i = 1; i <= 3; ++i) {
            int32_t no = 0;
            double S = 0, T = 0, P = 0;
            std::memcpy(&no, kv5.data() + 52 * i + 8, 4);
            std::memcpy(&S, kv5.data() + 52 * i + 12, 8);
            std::memcpy(&T, kv5.data() + 52 * i + 28, 8);
            std::memcpy(&P, kv5.data() + 52 * i + 36, 8);
            EXPECT_EQ(no, i);
            EXPECT_DOUBLE_EQ(S, sal[i - 1]);
            EXPECT_DOUBLE_EQ(T, 9.0 + i);
            EXPECT_DOUBLE_EQ(P, double(i));
        }
        const std::string rf2 = after.at("cast.RF2");
        ASSERT_EQ(rf2.size(), 72u);
        int32_t first = 0, no = 0;
        std::memcpy(&first, rf2.data(), 4);
        std::memcpy(&no, rf2.data() + 4, 4);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(no, 1);
        std::map<std::string, std::string> rest = after;
        rest.erase("cast.KV5");
        rest.erase("cast.RF2");
        std::map<std::string, std::string> want;
        if (c.overEarlier)
            want = {{"cast.INI", earlier.at("cast.INI")},
                    {"cast.~KV5", earlier.at("cast.~KV5")},
                    {"cast.~RF2", earlier.at("cast.~RF2")},
                    {"cast.~KV5~1", earlier.at("cast.KV5")},
                    {"cast.~RF2~1", earlier.at("cast.RF2")}};
        EXPECT_EQ(changes(want, rest), std::vector<std::string>{});
    }
}
