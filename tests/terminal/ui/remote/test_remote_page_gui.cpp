// The remote read-out page in the main window, offscreen, against a loopback
// web server playing the stations (tests/terminal/comm/remote/fixtures), on a
// fake clock: the station rows, the 5 s before polling starts, KTR9 file
// rows ten at a time, the station editor adding and cancelling, and the
// stations' passwords kept out of the list and the trace.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QHeaderView>
#include <QTimer>

#include <filesystem>

#include "platform/prompt.h"
#include "platform/settings.h"
#include "platform/trace.h"
#include "terminal/comm/remote/remote_fixture.h"
#include "terminal/ui/forms.h"
#include "terminal/ui/gui_helpers.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/remote/alert_setup_dlg.h"
#include "terminal/ui/remote/edit_stn_dlg.h"
#include "terminal/ui/graphs/chart_qr.h"
#include "terminal/ui/remote/live_graph_dlg.h"
#include "terminal/ui/remote/remote_page_window.h"

using namespace kvdata;
using namespace kvcomm;

namespace fs = std::filesystem;
using namespace kvui;
using namespace remote;
using remotetest::at;

namespace {

using guitest::NoTimers;
using guitest::whenModal;

// Registers `act` to run on the station editor when it comes up; the tests call it before the
// button click that shows the editor, and `act` ends by pressing OK or Cancel.
void whenEditorShows(std::function<void(TDlgEditStn&)> act)
{
    whenModal<TDlgEditStn>(std::move(act));
}

// Body served for the dcs, OX1 and OX2 pages, which have no data here.
const std::string NoData = "<html><body>No data</body></html>\r\n";
// Every station gets this password, and the tests check that it never appears in a list row or a
// trace line.
const std::string Password = "s3cret-Kaia";

// Writes a station file of five stations and starts a Python HTTP server over `www`. It then
// builds the main window with the remote page on a fake clock and with Timer2 stopped, so every
// poll step happens only when a test calls tick().
class RemotePageGui : public ::testing::Test {
protected:
    kvtest::TempDir dir{"remote-page"};
    fs::path www = dir / "www";
    fs::path data = dir / "data";
    // Ends in "/" because station folders are built by appending to it.
    std::string folder = (dir / "data").string() + "/";
    std::unique_ptr<kvtest::ScriptServer> server;
    NoTimers timers;
    std::unique_ptr<TForm1> form;
    TRemotePageWindow* page = nullptr;
    TDateTime now = at(2024, 5, 10, 10, 30, 0);
    platform::ScriptedPrompt prompt;
    // Taken before SetUp replaces the prompt, and restored in TearDown.
    platform::Prompt* previousPrompt = &platform::prompt();  // put back at the end
    std::vector<std::string> traced;
    int sink = -1;
    std::vector<std::string> imported;

    void SetUp() override
    {
        platform::setPrompt(&prompt);
        prompt.lenient = true;
        // No alert settings stored by an earlier test of this program.
        for (const auto hive : {platform::Hive::CurrentUser, platform::Hive::LocalMachine})
            for (const char* key : {"\\Software\\QRX\\RaVezed\\AlertParameters",
                                    "\\Software\\Wow6432Node\\QRX\\RaVezed\\AlertParameters"})
                platform::Registry(hive).deleteKey(key);
        // Collects every trace line so that the editor test can search them for the password.
        sink = platform::addTraceSink([this](const std::string& line) { traced.push_back(line); });
        fs::create_directories(www);
        fs::create_directories(data / "deep");
        fs::create_directories(data / "deep2");
        // Kaia's page: a battery line and two readings, newest first, which the live graph test
        // relies on.
        kvtest::writeFileBytes(www / "data.htm", "#Q61 Kaia\r\n#Battery, 12.6 V\r\n#Date - Time - Turb - Fluor\r\n"
                                                 "2024-05-10 10:20:00 3.4 1.2\r\n2024-05-10 10:10:00 3.1 1.0\r\n");
        for (const char* p : {"dcsdata.htm", "OX1data.htm", "OX2data.htm"})
            kvtest::writeFileBytes(www / p, NoData);
        // The script serves `www` and logs each request path to the log file that requests()
        // reads.
        server = remotetest::startScript({remotetest::fixture("station_http_server.py"), www.string(),
                                          (dir / "log").string()});
        // 25 profiles of the KTR9 station, and two whose names contain one another.
        for (int i = 1; i <= 25; ++i) {
            // File i is named after hour i-1: i=1 gives deep_20240510_000000.txt and i=25 gives
            // deep_20240510_240000.txt, each holding "#Profile: i".
            char name[64];
            std::snprintf(name, sizeof name, "deep_20240510_%02d0000.txt", i - 1);
            kvtest::writeFileBytes(data / "deep" / name, "#Profile: " + std::to_string(i) + "\r\n");
        }
        kvtest::writeFileBytes(data / "deep2" / "deep2_20240510_1200.txt", "#Profile: 1\r\n");
        // Its name is the one above plus ".txt", so a lookup by prefix alone would match both
        // files; FileRowOpensTheFileOfThatExactName checks that the shorter one is opened.
        kvtest::writeFileBytes(data / "deep2" / "deep2_20240510_1200.txt.txt", "#Profile: 2\r\n");

        // The file is saved before the window exists, so InstallRemotePage loads these stations
        // from `folder`.
        TQrTCPread writer;
        const auto add = [&](const std::string& name, uint8_t type, uint8_t relation, const std::string& url,
                             bool active, TDateTime next) {
            TCPlogStnArrRec s;
            s.StnName = name;
            s.StnType = type;
            s.StnRelation = relation;
            s.StnPrefix = type == kTypeKtr9 ? (name == "Deep" ? "deep" : "deep2") : name;
            // Each KTR9 station gets its own subfolder, named after its prefix; Q61 stations share
            // `folder`.
            s.StnFolder = folder + (type == kTypeKtr9 ? s.StnPrefix + "/" : "");
            s.StnUrl = url;
            s.StnUser = "admin";
            s.StnPassword = Password;
            s.StnActive = active ? 1 : 0;
            s.StnNextRead = next;
            writer.Stations.push_back(s);
        };
        add("Kaia", kTypeQ61, kStandAlone, "127.0.0.1", true, 0);
        // kNeverDue keeps Slave1 from being polled, and its row shows "Slave" as its next read.
        add("Slave1", kTypeQ61, kSlave, "127.0.0.1", true, kNeverDue);
        add("Far", kTypeQ61, kStandAlone, "127.0.0.2", true, 0);  // nobody answers there
        // Inactive, so neither KTR9 station is polled; their rows only open file lists.
        add("Deep", kTypeKtr9, kStandAlone, "127.0.0.1", false, 0);
        add("Deep2", kTypeKtr9, kStandAlone, "127.0.0.1", false, 0);
        ASSERT_TRUE(writer.SaveStations(folder));

        form = std::make_unique<TForm1>(std::vector<std::string>{}, TForm1::Options{&timers});
        CreateForms(form.get());
        page = InstallRemotePage(*form, folder);
        // With Timer2 stopped, tick() calls Timer2Timer directly and each poll step happens only
        // when a test asks for it.
        form->Timer2->stop();  // the test ticks itself
        // The imports are recorded instead of opened; the "dialog " prefix tells a folder given to
        // the file dialog apart from a file imported directly.
        form->commands.importStationFile = [this](const std::string& f, const std::string&, const std::string&,
                                                  const std::string&) { imported.push_back("dialog " + f); };
        form->commands.importStationPath = [this](const std::string& p) { imported.push_back(p); };
        TQrTCPread& c = page->ReadOut();
        c.Now = [this] { return now; };
        // Sends every station's HTTP request to the script server's port.
        c.HttpPort = server->port();
        for (int i = 0; i < static_cast<int>(c.Stations.size()); ++i)
            c.ReloadStationData(i);
        page->Page().Start();
        // Brings the read-out page to the front so its list has on-screen rows for the mouse
        // clicks.
        form->Notebook1->setCurrentIndex(4);
        form->resize(900, 600);
        form->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        form.reset();
        platform::removeTraceSink(sink);
        platform::setPrompt(previousPrompt);
    }

    // Each row reads "index;indicator;name;type;active;last read;result;next read", and a file row
    // begins with the negated index of its station.
    std::vector<std::string> rows() const { return form->lbTcpRead->rows(); }
    QListWidget* list() const { return form->lbTcpRead->list(); }
    // TDateTime counts days, so advance(6) moves the clock 6/86400 of a day.
    void advance(double seconds) { now += seconds / 86400.0; }
    void tick() { page->Page().Timer2Timer(); }
    // Ticks, the clock standing still, until no read is in progress.
    void pollUntilIdle()
    {
        // The first tick starts a read; the loop then keeps ticking, with 2 ms waits so socket
        // events are handled, until the read ends. The 20 s deadline fails a read that never ends
        // instead of hanging.
        tick();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (page->ReadOut().ReadInProgress()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the read did not end";
            QTest::qWait(2);
            tick();
        }
    }
    QPoint rowPoint(int row, int x = -1) const
    {
        // With no x given, the point is the row's centre; an x of 3 hits the indicator column at
        // the row's left edge.
        const QRect r = list()->visualItemRect(list()->item(row));
        return {x < 0 ? r.center().x() : x, r.center().y()};
    }
    std::vector<std::string> requests() { return remotetest::takeRequests(dir / "log"); }
};

// Builds the rows expected while a KTR9 station's files are shown: `open` as a leading row, files
// `first` down to `last`, then `close`. For example, (25, 16) gives the ten files from
// deep_20240510_240000.txt down to deep_20240510_150000.txt.
std::vector<std::string> fileRows(const std::string& lead, int first, int last, const char* open, const char* close)
{
    std::vector<std::string> out = {lead + open};
    for (int i = first; i >= last; --i) {  // newest first
        char name[64];
        std::snprintf(name, sizeof name, "  deep_20240510_%02d0000.txt", i - 1);
        out.push_back(lead + name);
    }
    out.push_back(lead + close);
    return out;
}

} // namespace

TEST_F(RemotePageGui, RowsAfterThePollStartsAndKtr9FilesTenAtATime)
{
    // The first 5 s: nothing is read and the buttons wait.
    tick();
    // 4 s after the first tick is still within the first 5 s, so no request has gone out and Add
    // stays disabled.
    advance(4);
    tick();
    EXPECT_FALSE(form->btAdd->isEnabled());
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(rows()[0], "0;;Kaia;Q61;Yes;Never;NA;NA");

    // 6 s in all is past the 5 s, and the next poll reads Kaia.
    advance(2);
    pollUntilIdle();  // Kaia
    EXPECT_TRUE(form->btAdd->isEnabled());
    pollUntilIdle();  // Far: no connection
    // Kaia, read at 10:30, is next due 8 minutes later at 10:38; Far failed and is retried one
    // minute later at 10:31.
    EXPECT_EQ(rows(), (std::vector<std::string>{
                          "0;;Kaia;Q61;Yes;2024.05.10 10:30;OK;2024.05.10 10:38",
                          "1;;Slave1;Q61(s);Yes;Never;NA;Slave",
                          "2;;Far;Q61;Yes;Never;Error;2024.05.10 10:31",
                          "3;+;Deep;KTR9;No;Never;NA;NA",
                          "4;+;Deep2;KTR9;No;Never;NA;NA",
                      }));
    EXPECT_EQ(page->ReadOut().Stations[2].ReadStatus, rsError);  // stored back as 9
    // The label and the lamp show the station read last, which is Far and its failure.
    EXPECT_EQ(form->lblActiveStn->text(), "Far");
    EXPECT_EQ(form->Shape3->colour(), kLampFailed);

    // A press in the indicator column opens the KTR9 station's files.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowPoint(3, 3));
    const std::string lead = "-3;;";
    auto expanded = [&](int first, int last, const char* open, const char* close) {
        std::vector<std::string> want = {"0;;Kaia;Q61;Yes;2024.05.10 10:30;OK;2024.05.10 10:38",
                                         "1;;Slave1;Q61(s);Yes;Never;NA;Slave",
                                         "2;;Far;Q61;Yes;Never;Error;2024.05.10 10:31", "3;-;Deep;KTR9;No;Never;NA;NA"};
        for (const auto& r : fileRows(lead, first, last, open, close))
            want.push_back(r);
        want.push_back("4;+;Deep2;KTR9;No;Never;NA;NA");
        return want;
    };
    // Rows 0-3 are stations and row 4 the leading row; rows 5-14 hold files 25 to 16, then come
    // the closing row (15) and Deep2 (16).
    ASSERT_EQ(rows(), expanded(25, 16, "   --", "  --\xC2\xBB"));
    // A double click on the closing row (15) moves on to the next ten older files, 15 to 6.
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, rowPoint(15));
    ASSERT_EQ(rows(), expanded(15, 6, "  \xC2\xAB--", "  --\xC2\xBB"));
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, rowPoint(15));
    // Only files 5 to 1 are left, and the closing row loses its mark.
    ASSERT_EQ(rows(), expanded(5, 1, "  \xC2\xAB--", "  --"));
    // A double click on the leading row (4) moves back to files 15 to 6.
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, rowPoint(4));
    ASSERT_EQ(rows(), expanded(15, 6, "  \xC2\xAB--", "  --\xC2\xBB"));
    // A right click selects without opening or closing.
    QTest::mouseClick(list()->viewport(), Qt::RightButton, {}, rowPoint(16, 3));
    EXPECT_EQ(list()->currentRow(), 16);
    EXPECT_EQ(rows().size(), 17u);
    // A press on the indicator closes them again.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowPoint(3, 3));
    EXPECT_EQ(rows().size(), 5u);
    // Closing the list also resets Deep's first shown file to 0.
    EXPECT_EQ(page->ReadOut().Stations[3].FirstShownFile, 0);

    for (const auto& r : rows())
        EXPECT_EQ(r.find(Password), std::string::npos) << r;
}

TEST_F(RemotePageGui, StatusLampShowsEveryStepOfTheReads)
{
    // The read-out's lamp is the one lamp on the status bar.
    QStatusBar* bar = form->statusBar();
    std::vector<TShape*> lamps;  // (TShape has no meta-object of its own)
    for (QWidget* w : bar->findChildren<QWidget*>())
        if (auto* lamp = dynamic_cast<TShape*>(w))
            lamps.push_back(lamp);
    ASSERT_EQ(lamps.size(), 1u);
    // The one lamp found must be the read-out's Shape3, so the pixel test below reads that lamp.
    ASSERT_EQ(lamps[0], form->Shape3);
    // The colour the bar shows at the lamp's centre.
    const auto shown = [&] {
        QApplication::processEvents();
        const QImage img = bar->grab().toImage();
        const QPoint c = form->Shape3->mapTo(bar, form->Shape3->rect().center());
        return img.pixelColor(c);
    };
    // The status colours as 0x00BBGGRR: reading $00FFFF, success $008000,
    // failure $0000FF, alert $2780FF.
    const QColor yellow(0xFF, 0xFF, 0x00), green(0x00, 0x80, 0x00), red(0xFF, 0x00, 0x00), orange(0xFF, 0x80, 0x27);
    const auto finishRead = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (page->ReadOut().ReadInProgress()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the read did not end";
            QTest::qWait(2);
            tick();
        }
    };

    // 6 s puts the clock past the 5 s wait, so this tick starts Kaia's read and the lamp shows
    // yellow while it runs.
    advance(6);
    tick();  // Kaia's first page is asked for
    ASSERT_TRUE(page->ReadOut().ReadInProgress());
    EXPECT_EQ(shown(), yellow);
    EXPECT_EQ(form->lblActiveStn->text(), "Kaia");
    finishRead();
    EXPECT_EQ(rows()[0], "0;;Kaia;Q61;Yes;2024.05.10 10:30;OK;2024.05.10 10:38");
    EXPECT_EQ(shown(), green);

    tick();  // Far: nobody answers
    EXPECT_EQ(shown(), yellow);
    finishRead();
    EXPECT_EQ(rows()[2], "2;;Far;Q61;Yes;Never;Error;2024.05.10 10:31");
    EXPECT_EQ(shown(), red);

    // Kaia again, now with turbidity 3.4 above an absolute limit of 1.
    TAlertParameters& a = page->ReadOut().Alerts;
    a.ActiveMaxT = true;
    a.MaxT = 1;
    // The clock moves from 10:30:06 to 10:39:06, past Kaia's next read at 10:38, so Kaia is read
    // again with the new limit.
    advance(9 * 60);
    tick();
    EXPECT_EQ(form->lblActiveStn->text(), "Kaia");
    EXPECT_EQ(shown(), yellow);
    finishRead();
    // Turbidity 3.4 above MaxT 1 gives "Abs Above" and the orange lamp; the next read is again 8
    // minutes on, at 10:47.
    EXPECT_EQ(rows()[0], "0;;Kaia;Q61;Yes;2024.05.10 10:39;Abs Above;2024.05.10 10:47");
    EXPECT_EQ(shown(), orange);
}

TEST_F(RemotePageGui, TheTableFillsThePageAndItsColumnsHoldTheirTexts)
{
    QHeaderView* header = form->lbTcpRead->header();
    QWidget* pageWidget = form->lbTcpRead->parentWidget();
    // The header is one line of captions; the rows take the rest of the page.
    EXPECT_LE(header->height(), 2 * header->fontMetrics().height());
    // The list may leave no more than the header, two button heights and a 20-pixel margin unused.
    EXPECT_GE(list()->height(), pageWidget->height() - header->height() - 2 * form->btAdd->height() - 20);
    // The dates, the longest type and the longest result fit their columns.
    const QFontMetrics fm(list()->font());
    const std::pair<int, const char*> texts[] = {
        {3, "Q61(s)"}, {5, "2024.05.10 10:30"}, {6, "ReadCURR"}, {7, "2024.05.10 10:38"}};
    for (const auto& [section, text] : texts)
        EXPECT_GT(header->sectionSize(section), fm.horizontalAdvance(QString::fromLatin1(text)) + 4) << text;
}

TEST_F(RemotePageGui, FileRowOpensTheFileOfThatExactName)
{
    // Opens Deep2's files: 5 station rows, the leading row, the two files at rows 6 and 7 and the
    // closing row make 9.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowPoint(4, 3));
    ASSERT_EQ(rows().size(), 9u);
    EXPECT_EQ(rows()[6], "-4;;  deep2_20240510_1200.txt.txt");
    EXPECT_EQ(rows()[7], "-4;;  deep2_20240510_1200.txt");
    // The buttons (and so the double click) wake with the poll.
    advance(6);
    tick();
    // Row 7 is the shorter name, and its exact path is imported, not the ".txt.txt" file.
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, rowPoint(7));
    EXPECT_EQ(imported, std::vector<std::string>{folder + "deep2/deep2_20240510_1200.txt"});

    // The popup item of a KTR9 row opens its files; a Q61 row's shows its graph.
    list()->setCurrentRow(4);
    auto item = page->Page().PopupMenu1Popup();
    EXPECT_TRUE(item.visible && item.enabled);
    EXPECT_EQ(item.caption, "Open file");
    // For a KTR9 row the file dialog opens on the station's folder.
    page->Page().Viewgraph1Click();
    EXPECT_EQ(imported.back(), "dialog " + folder + "deep2/");
    list()->setCurrentRow(0);
    item = page->Page().PopupMenu1Popup();
    EXPECT_EQ(item.caption, "View graph");
    EXPECT_TRUE(item.enabled);
}

TEST_F(RemotePageGui, LiveGraphShowsTheStationsAndFollowsEveryRead)
{
    advance(6);
    pollUntilIdle();  // Kaia: two lines and the battery voltage
    list()->setCurrentRow(0);
    // Row 0 is Kaia, a Q61 station, so this opens the live graph with its two readings.
    page->Page().Viewgraph1Click();
    ASSERT_TRUE(dlgLiveGraph && dlgLiveGraph->isVisible());
    ASSERT_EQ(dlgLiveGraph->Slots().size(), 1u);
    EXPECT_EQ(dlgLiveGraph->Slots()[0].series->Count(), 2);
    EXPECT_EQ(dlgLiveGraph->Slots()[0].turbidity->text(), "Turb: 3.40 FTU");
    EXPECT_EQ(dlgLiveGraph->Slots()[0].voltage->text(), "Voltage: 12.6 V");

    // The next read of Kaia brings a newer line to the graph.
    kvtest::writeFileBytes(www / "data.htm", "#Q61 Kaia\r\n#Battery, 12.6 V\r\n#Date - Time - Turb - Fluor\r\n"
                                             "2024-05-10 10:35:00 3.9 1.3\r\n2024-05-10 10:20:00 3.4 1.2\r\n");
    // Nine minutes on puts the clock past Kaia's next read; the first poll reads Kaia and the
    // second takes the next station's turn.
    advance(9 * 60);
    pollUntilIdle();
    pollUntilIdle();
    // The readings at 10:10, 10:20 and 10:35: the repeated 10:20 line is added once.
    EXPECT_EQ(dlgLiveGraph->Slots()[0].series->Count(), 3);
    EXPECT_EQ(dlgLiveGraph->Slots()[0].turbidity->text(), "Turb: 3.90 FTU");

    // A reference brings its active slaves; the graph closes (and empties)
    // before the station list changes.
    page->ReadOut().Stations[0].StnRelation = kReference;
    EXPECT_EQ(page->Page().PopupMenu1Popup().caption, "View graph (ref+slave)");
    page->Page().Viewgraph1Click();
    ASSERT_EQ(dlgLiveGraph->logic.Series.size(), 2u);
    EXPECT_EQ(dlgLiveGraph->logic.Series[1].Name, "Slave1");
    EXPECT_EQ(dlgLiveGraph->Slots()[1].turbidity->text(), "Turb: No data");
    // Opening the editor hides and empties the graph even though the editor is cancelled.
    whenEditorShows([](TDlgEditStn& d) { d.CancelBtn->click(); });
    form->btEdit->click();
    EXPECT_FALSE(dlgLiveGraph->isVisible());
    EXPECT_TRUE(dlgLiveGraph->logic.Series.empty());
}

TEST_F(RemotePageGui, EditorCancelLeavesTheStationFileAndAddedStationIsPolled)
{
    advance(6);
    // Kaia and Far are read; the call to requests() below only clears the log before the new
    // station's read.
    pollUntilIdle();
    pollUntilIdle();
    requests();
    const std::string file = folder + "KV500TCPdb.DBS";
    ASSERT_TRUE(page->ReadOut().SaveStations(folder));  // the failed connection was not saved
    const std::string before = kvtest::readFileBytes(file);

    // Edit Kaia, try OK with a password the station file cannot hold, cancel.
    list()->setCurrentRow(0);
    whenEditorShows([](TDlgEditStn& d) {
        EXPECT_EQ(d.edtName->text(), "Kaia");
        // When a station is edited its name cannot be changed, and the password is masked.
        EXPECT_TRUE(d.edtName->isReadOnly());
        EXPECT_EQ(d.edtPass->echoMode(), QLineEdit::Password);
        d.edtUrl->setText("changed.example");
        d.edtPass->setText(QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97"));
        d.rgItems[kReference]->click();
        d.cbActive->click();
        d.OKBtn->click();
        EXPECT_TRUE(d.isVisible());  // refused: the dialog stays
        d.CancelBtn->click();
    });
    form->btEdit->click();
    // OK was refused with one message to the user.
    EXPECT_EQ(prompt.asked.size(), 1u);
    EXPECT_TRUE(kvtest::readFileBytes(file) == before);
    ASSERT_TRUE(page->ReadOut().SaveStations(folder));
    EXPECT_TRUE(kvtest::readFileBytes(file) == before);  // nothing changed in memory either

    // Add a station: due at once, read at the next tick.
    whenEditorShows([](TDlgEditStn& d) {
        EXPECT_EQ(d.edtName->text(), "");
        d.edtName->setText("Nord");
        d.edtPrefix->setText("nord");
        d.edtUrl->setText("127.0.0.1");
        // click() toggles the box, so it is clicked only when unticked.
        if (!d.cbActive->isChecked())
            d.cbActive->click();
        d.OKBtn->click();
    });
    form->btAdd->click();
    ASSERT_EQ(rows().size(), 6u);
    // The new station is due at once: its next read is now, 10:30.
    EXPECT_EQ(rows()[5], "5;;Nord;Q61;Yes;Never;NA;2024.05.10 10:30");
    EXPECT_TRUE(kvtest::readFileBytes(file) != before);
    advance(1);
    pollUntilIdle();
    // A Q61 read asks for these four pages in this order.
    EXPECT_EQ(requests(), (std::vector<std::string>{"/data.htm", "/dcsdata.htm", "/OX1data.htm", "/OX2data.htm"}));
    EXPECT_EQ(rows()[5], "5;;Nord;Q61;Yes;2024.05.10 10:30;OK;2024.05.10 10:38");

    // Removing the last station selects the new last row.
    list()->setCurrentRow(5);
    form->btRemove->click();
    EXPECT_EQ(rows().size(), 5u);
    EXPECT_EQ(list()->currentRow(), 4);
    // The station file holds one fixed-size record per station, so five stations give 5 *
    // kStationRecordSize bytes.
    EXPECT_EQ(kvtest::readFileBytes(file).size(), 5 * kStationRecordSize);

    for (const auto& line : traced)
        EXPECT_EQ(line.find(Password), std::string::npos) << line;
}

TEST_F(RemotePageGui, AlertSettingsAreStoredAndTheTestAlertGoesOut)
{
    kvtest::TempDir mailDir("remote-page-mail");
    // The script records each mail it receives in the file `mail`.
    auto mail = remotetest::startScript({remotetest::fixture("smtp_server.py"), (mailDir / "mail").string()});
    advance(6);
    tick();  // the buttons wake
    // Registered before the click that shows the dialog.
    whenModal<TdlgAlertSetup>([&](TdlgAlertSetup& d) {
        // Nothing is stored for mail, so the switch and the test button start disabled.
        EXPECT_FALSE(d.cbSendMail->isEnabled());
        EXPECT_FALSE(d.BitBtn1->isEnabled());  // nothing to send with
        // Page 4 holds the mail fields.
        d.PageControl1->setCurrentIndex(4);
        d.edtSender->setText("alerts@kv.test");
        d.edtServer->setText("127.0.0.1");
        d.edtServerPort->setText(QString::number(mail->port()));
        d.edtRecipient->setText("ops@kv.test");
        d.PageControl1->setCurrentIndex(0);  // a page change judges the settings
        EXPECT_TRUE(d.cbSendMail->isEnabled());
        d.cbSendMail->click();
        EXPECT_TRUE(d.BitBtn1->isEnabled());
        // OK stores the typed mail settings together with the ticked switch.
        d.OKBtn->click();
    });
    form->btTCPalerts->click();
    const TAlertParameters& a = page->ReadOut().Alerts;
    EXPECT_TRUE(a.DoSendMail);
    EXPECT_EQ(a.MailServerPort, mail->port());
    EXPECT_EQ(a.MailTo, "ops@kv.test");

    // On the next showing the switch is ticked from the stored settings; the test mail is sent and
    // Cancel leaves what is stored.
    whenModal<TdlgAlertSetup>([&](TdlgAlertSetup& d) {
        EXPECT_TRUE(d.cbSendMail->isChecked());
        d.BitBtn1->click();
        d.CancelBtn->click();
    });
    form->btTCPalerts->click();
    const std::string got = kvtest::readFileBytes(mailDir / "mail");
    // The mail script's log must hold the test mail's subject and body text.
    EXPECT_NE(got.find("\"subject\": \"Testmelding\""), std::string::npos) << got;
    EXPECT_NE(got.find("Fra KV500W alarmsender."), std::string::npos) << got;
    ASSERT_FALSE(prompt.asked.empty());
    EXPECT_EQ(prompt.asked.back(), "The test e-mail was accepted by the server.");
}

TEST_F(RemotePageGui, TestAlertGoesWithWhatIsTypedBeforeOk)
{
    kvtest::TempDir mailDir("remote-page-typed-mail");
    auto mail = remotetest::startScript({remotetest::fixture("smtp_server.py"), (mailDir / "mail").string()});
    const TAlertParameters stored = page->ReadOut().Alerts;
    // With no server stored, the test mail can only have gone through the fields typed in the
    // dialog.
    ASSERT_TRUE(stored.MailServer.empty());
    advance(6);
    tick();  // the buttons wake
    whenModal<TdlgAlertSetup>([&](TdlgAlertSetup& d) {
        d.PageControl1->setCurrentIndex(4);
        d.edtSender->setText("alerts@kv.test");
        d.edtServer->setText("127.0.0.1");
        d.edtServerPort->setText(QString::number(mail->port()));
        d.edtRecipient->setText("ops@kv.test");
        d.PageControl1->setCurrentIndex(0);
        d.cbSendMail->click();
        d.BitBtn1->click();  // before OK
        d.CancelBtn->click();
    });
    form->btTCPalerts->click();
    const std::string got = kvtest::readFileBytes(mailDir / "mail");
    EXPECT_NE(got.find("\"subject\": \"Testmelding\""), std::string::npos) << got;
    EXPECT_NE(got.find("ops@kv.test"), std::string::npos) << got;
    ASSERT_FALSE(prompt.asked.empty());
    EXPECT_EQ(prompt.asked.back(), "The test e-mail was accepted by the server.");
    // Cancel keeps the stored settings as they were.
    const TAlertParameters& now = page->ReadOut().Alerts;
    EXPECT_TRUE(now.MailServer.empty());
    EXPECT_FALSE(now.DoSendMail);
    EXPECT_EQ(now.MailServerPort, stored.MailServerPort);
}
