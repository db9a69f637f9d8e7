// The station editor's logic: what new and edit mode show, how the controls
// steer each other, what OK writes into the station list, and what it
// refuses, in which case the list is left exactly as it was.
#include <gtest/gtest.h>

#include <array>

#include "platform/prompt.h"
#include "support/temp_dir.h"
#include "terminal/comm/remote/tcp_auto_read.h"
#include "terminal/ui/core/remote/station_editor.h"

using namespace kvdata;
using namespace kvcomm;

using namespace kvui;
using namespace remote;

namespace {

const TDateTime Now = EncodeDate(2024, 5, 10) + EncodeTime(10, 30, 0, 0);

class StationEditor : public ::testing::Test {
protected:
    TQrTCPread c;
    TDlgEditStnLogic d;
    platform::ScriptedPrompt prompt;
    platform::Prompt* previousPrompt = &platform::prompt();  // put back at the end

    void SetUp() override
    {
        c.Now = [] { return Now; };
        platform::setPrompt(&prompt);
        prompt.lenient = true;
        d.ReadOut = &c;
        d.FormCreate();
    }
    void TearDown() override { platform::setPrompt(previousPrompt); }

    TCPlogStnArrRec& station(const std::string& name, uint8_t relation = kStandAlone, uint8_t type = kTypeQ61)
    {
        TCPlogStnArrRec s;
        s.StnName = name;
        s.StnPrefix = name;
        s.StnRelation = relation;
        s.StnType = type;
        s.StnUrl = "10.1.1.1";
        s.StnFolder = "/data/" + name + "/";
        s.StnUser = "user";
        s.StnPassword = "s3cret";
        s.StnInterval = 15;
        s.StnNextRead = Now - 1;
        TQrTCPread::InitStationData(s);
        c.Stations.push_back(s);
        return c.Stations.back();
    }
    std::vector<std::array<unsigned char, kStationRecordSize>> bytes() const
    {
        std::vector<std::array<unsigned char, kStationRecordSize>> out(c.Stations.size());
        for (std::size_t i = 0; i < c.Stations.size(); ++i)
            EncodeStation(c.Stations[i], out[i].data());
        return out;
    }
    bool edit(int index)
    {
        d.EditMode = 0;
        d.StationIndex = index;
        return d.FormShow();
    }
    void add()
    {
        d.EditMode = 1;
        ASSERT_TRUE(d.FormShow());
    }
};

} // namespace

TEST_F(StationEditor, NewStationStartsBlankAndIsAppendedDueAtOnce)
{
    add();
    EXPECT_EQ(d.edtDays, "All");
    EXPECT_EQ(d.edtUrl, TDlgEditStnLogic::kDefaultUrl);
    EXPECT_FALSE(d.edtNameReadOnly);
    EXPECT_EQ(d.Focus, TDlgEditStnLogic::TFocus::Name);
    EXPECT_EQ(d.lblPrefix, "Filename prefix");
    d.edtName = "Kaia";
    d.edtPrefix = "kaia";
    d.edtFolder = "/data/kaia/";
    d.edtUser = "admin";
    d.edtPass = "pw";
    d.SetAutoInterval(true);
    d.SetActive(true);
    ASSERT_TRUE(d.OKBtnClick());
    ASSERT_EQ(c.Stations.size(), 1u);
    const auto& s = c.Stations[0];
    EXPECT_EQ(s.StnVersion, 2);
    EXPECT_EQ(s.StnName, "Kaia");
    EXPECT_EQ(s.StnPassword, "pw");
    EXPECT_EQ(s.StnUrl, "10.0.0.1");
    EXPECT_EQ(s.StnInterval, -1);
    EXPECT_EQ(s.StnSyncDays, 0);
    EXPECT_EQ(s.StnActive, 1);
    EXPECT_DOUBLE_EQ(s.StnNextRead, Now);
    EXPECT_EQ(s.StnLastRead, 0);
    EXPECT_EQ(s.ReadStatus, rsNA);
    EXPECT_TRUE(prompt.asked.empty());

    // The next new station starts with its identity cleared again.
    add();
    EXPECT_EQ(d.edtName, "");
    EXPECT_EQ(d.edtPass, "");
    EXPECT_EQ(d.edtFolder, "/data/kaia/");  // kept from the last showing
}

TEST_F(StationEditor, NumbersTypedIntoTheEditsAreReadWithTheirFallbacks)
{
    station("Kaia");
    struct Case {
        const char* days;
        int32_t syncDays;
        const char* interval;
        int32_t stored;
    };
    for (const Case& k : {Case{"All", 0, "20", 20}, Case{"0", 0, "abc", 10}, Case{"-3", 0, "", 10},
                          Case{"word", 0, " 7 ", 7}, Case{"14", 14, "-5", -5}}) {
        ASSERT_TRUE(edit(0));
        d.SetFtp(true);
        d.SetAutoInterval(false);
        d.edtDays = k.days;
        d.edtInt = k.interval;
        ASSERT_TRUE(d.OKBtnClick()) << k.days;
        EXPECT_EQ(c.Stations[0].StnSyncDays, k.syncDays) << k.days;
        EXPECT_EQ(c.Stations[0].StnInterval, k.stored) << k.interval;
        EXPECT_EQ(c.Stations[0].StnUseFtp, 1);
    }
    ASSERT_TRUE(edit(0));
    EXPECT_EQ(d.edtDays, "14");
    EXPECT_EQ(d.lblPrefix, "Subfolder name");
}

TEST_F(StationEditor, ControlsSteerEachOther)
{
    add();
    d.SetType(1);  // KTR9: stand alone, the relation fixed
    EXPECT_EQ(d.rgRelasjon, 0);
    EXPECT_FALSE(d.rgRelasjonEnabled);
    d.SetFtp(true);
    EXPECT_TRUE(d.edtDaysEnabled);
    d.SetType(0);  // Q61: FTP off, relation free
    EXPECT_FALSE(d.cbFTP);
    EXPECT_FALSE(d.edtDaysEnabled);
    EXPECT_TRUE(d.rgRelasjonEnabled);
    d.SetAutoInterval(false);
    d.edtInt = "30";
    d.SetRelation(kSlave);  // a slave: automatic interval, not editable
    EXPECT_EQ(d.edtInt, "");
    EXPECT_TRUE(d.cbInt);
    EXPECT_FALSE(d.cbIntEnabled);
    EXPECT_FALSE(d.edtIntEnabled);
    d.SetRelation(kStandAlone);
    EXPECT_TRUE(d.cbIntEnabled);
}

TEST_F(StationEditor, SlaveIsNeverDueByItselfAndActiveMakesAStationDueOnce)
{
    station("Ref", kReference);
    station("Kaia");
    station("Off").StnActive = 0;

    ASSERT_TRUE(edit(1));
    d.edtInt = "30";
    d.SetRelation(kSlave);
    ASSERT_TRUE(d.OKBtnClick());
    EXPECT_DOUBLE_EQ(c.Stations[1].StnNextRead, kNeverDue);
    EXPECT_EQ(c.Stations[1].StnInterval, -1);
    EXPECT_TRUE(prompt.asked.empty());  // a reference exists: no reminder

    // Ticking and unticking "Active" leaves the next read as it was.
    const TDateTime before = Now - 1;
    c.Stations[2].StnNextRead = before;
    ASSERT_TRUE(edit(2));
    d.SetActive(true);
    d.SetActive(false);
    ASSERT_TRUE(d.OKBtnClick());
    EXPECT_DOUBLE_EQ(c.Stations[2].StnNextRead, before);
    // Opening an active station after the inactive one ticks the box from
    // code, as a click would: due at once.
    c.Stations[0].StnActive = 1;
    c.Stations[0].StnNextRead = before;
    ASSERT_TRUE(edit(2));
    ASSERT_TRUE(edit(0));
    ASSERT_TRUE(d.OKBtnClick());
    EXPECT_DOUBLE_EQ(c.Stations[0].StnNextRead, Now);
}

TEST_F(StationEditor, RefusedOkChangesNothingSoCancelLeavesTheListAsItWas)
{
    station("Ref", kReference);
    station("Kaia");
    const auto original = bytes();

    ASSERT_TRUE(edit(1));
    EXPECT_TRUE(d.edtNameReadOnly);
    EXPECT_EQ(d.Focus, TDlgEditStnLogic::TFocus::Type);
    d.edtPass = "changed";
    d.edtUrl = "elsewhere";
    d.SetActive(true);
    d.SetRelation(kReference);  // a second reference
    EXPECT_FALSE(d.OKBtnClick());
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0], "Det kan bare defineres en Referansestasjon.\r\nSl\xC3\xA5 av referansemerket p\xC3\xA5 den "
                               "andre stasjonen f\xC3\xB8r du setter denne til referanse.");
    EXPECT_EQ(bytes(), original);  // the dialog is cancelled now

    prompt.clear();
    for (const auto& [name, message] : std::vector<std::pair<std::string, std::string>>{
             {"", "Skriv inn stasjonsnavn."},
             {"kAIA", "Stasjonsnavnet finnes fra f\xC3\xB8r. Skriv inn nytt stasjonsnavn."},
             {"\xE6\xBC\xA2", "The station's name holds characters the station file cannot keep (it keeps those of "
                              "Windows-1252)."}}) {
        add();
        d.edtName = name;
        EXPECT_FALSE(d.OKBtnClick()) << name;
        ASSERT_FALSE(prompt.asked.empty());
        EXPECT_EQ(prompt.asked.back(), message);
        EXPECT_EQ(bytes(), original);
    }

    // Without a folder the station's files would land wherever the program
    // happens to work: a new station, or one kept without a folder, is
    // refused until one is chosen.
    add();
    d.edtName = "Nord";
    d.edtFolder = "";
    EXPECT_FALSE(d.OKBtnClick());
    EXPECT_EQ(prompt.asked.back(), "Choose the folder for the station's data files.");
    EXPECT_EQ(d.Focus, TDlgEditStnLogic::TFocus::Folder);
    EXPECT_EQ(bytes(), original);
    c.Stations[1].StnFolder.clear();
    const auto folderless = bytes();
    ASSERT_TRUE(edit(1));
    d.edtUrl = "elsewhere";
    EXPECT_FALSE(d.OKBtnClick());
    EXPECT_EQ(prompt.asked.back(), "Choose the folder for the station's data files.");
    EXPECT_EQ(bytes(), folderless);
}

TEST_F(StationEditor, SlaveWithoutReferenceIsAcceptedWithAReminder)
{
    add();
    d.edtName = "Kaia";
    d.edtFolder = "/data/kaia/";
    d.SetRelation(kSlave);
    EXPECT_TRUE(d.OKBtnClick());
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0], "Det er ikke definert noen referansestasjon.\r\nHusk \xC3\xA5 merke en stasjon som "
                               "referanse.");
    ASSERT_EQ(c.Stations.size(), 1u);
    EXPECT_DOUBLE_EQ(c.Stations[0].StnNextRead, kNeverDue);
}

TEST_F(StationEditor, EditingAStationThatIsGoneClosesAtOnce)
{
    station("Kaia");
    EXPECT_FALSE(edit(1));
    EXPECT_FALSE(edit(-1));
    EXPECT_TRUE(edit(0));
}

TEST_F(StationEditor, FolderButtonStartsInTheDataFolderWhenTheFolderIsGone)
{
    kvtest::TempDir dir("editor-folder");
    add();
    d.edtFolder = "/no/such/folder/";
    std::string started;
    d.LoadBtnClick([&](const std::string& start, std::string& chosen) {
        started = start;
        chosen = dir.str();
        return true;
    });
    EXPECT_EQ(started, TQrTCPread::StationFileFolder());
    EXPECT_EQ(d.edtFolder, dir.str() + "/");
    d.LoadBtnClick([&](const std::string& start, std::string&) {
        started = start;
        return false;
    });
    EXPECT_EQ(started, dir.str() + "/");
    EXPECT_EQ(d.edtFolder, dir.str() + "/");
}
