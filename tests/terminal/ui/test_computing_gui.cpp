// Long work under the progress form, with real widgets offscreen: a folder
// export of 1,000 sets started from the main window keeps the window
// painting, takes no clicks on the main window, stops cleanly between sets on
// Cancel, and a request to close the window cancels it and then closes.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <filesystem>

#include "platform/settings.h"
#include "support/wait.h"
#include "terminal/data/computing.h"
#include "terminal/data/file_set_fixture.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/export_commands.h"
#include "terminal/ui/export/file_comm_dlg.h"
#include "terminal/ui/export/surfer_dlg.h"
#include "terminal/ui/views/export_dlg.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/progress/computing_form.h"
#include "terminal/ui/gui_helpers.h"

using namespace kvdata;
using namespace kvcomm;

using namespace kvui;
namespace fs = std::filesystem;

namespace {

constexpr int kSets = 1000;

using guitest::NoTimers;

// Counts the paint events of a widget while long work runs.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && ComputingProgress.Running())
            ++paints;
        return false;
    }
};

class LongWork : public fstest::FileSetTest {
protected:
    void SetUp() override
    {
        fstest::FileSetTest::SetUp();
        fstest::scripted().lenient = false;
        fs::remove(platform::settingsFilePath(platform::Hive::CurrentUser));
        ExtensionBinding::instance().resetForTests();
        ExtensionBinding::instance().setFolder(dir.str());  // no extension library here

        make({"plain=0x0D"});
        fs::create_directories(in);
        char name[32];
        for (int i = 0; i < kSets; ++i) {
            std::snprintf(name, sizeof name, "SET%04d.KV5", i);
            fs::copy_file(dir / "P0D.KV5", in / name);
        }
        form = std::make_unique<TForm1>(std::vector<std::string>{"export", in.string(), out.string()},
                                        TForm1::Options{&timers});
        computing = new TComputing(form.get());
        // This window has none of the other start-up forms: the export
        // commands find none, not the forms of an earlier test's window.
        SurferDlg = nullptr;
        FileCommDlg = nullptr;
        ExportDlg = nullptr;
        InstallExportCommands(*form);
        form->show();
        form->StatusPanel0->installEventFilter(&painted);
    }
    void TearDown() override
    {
        form.reset();
        fstest::FileSetTest::TearDown();
    }

    // Runs `act` once, from the window's event loop, when `sets` sets are done.
    void when(int sets, std::function<void()> act)
    {
        auto* timer = new QTimer(form.get());
        QObject::connect(timer, &QTimer::timeout, timer, [timer, sets, act] {
            if (ComputingProgress.Running() && ComputingProgress.Done() >= sets) {
                timer->stop();
                act();
            }
        });
        timer->start(0);
    }

    int lists() const
    {
        int n = 0;
        for (const auto& e : fs::directory_iterator(out)) {
            EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
            n += e.path().extension() == ".txt";
        }
        return n;
    }

    fs::path in = dir / "in";
    fs::path out = dir / "out";
    NoTimers timers;
    std::unique_ptr<TForm1> form;
    TComputing* computing = nullptr;
    PaintCounter painted;
};

TEST_F(LongWork, AFolderExportOfAThousandSetsCanBeCancelled)
{
    int page = -1;
    bool formShown = false;
    when(10, [&] {
        formShown = computing->isVisible();
        QTest::mouseClick(form->sbtnInstrument, Qt::LeftButton);  // the main window takes no clicks meanwhile
        page = form->Page();
        QTest::mouseClick(computing->btnCancel, Qt::LeftButton);
    });
    fstest::scripted().push("ok");  // the confirmation
    fstest::scripted().push("ok");  // the summary
    form->FormActivate();

    EXPECT_TRUE(formShown);
    EXPECT_FALSE(computing->isVisible());
    EXPECT_FALSE(ComputingProgress.Running());
    EXPECT_EQ(computing->Label1->text(), "Computing sound velocity");
    EXPECT_GT(painted.paints, 0);  // the status text was painted while the export ran
    EXPECT_NE(page, 2);            // the instrument button did nothing
    const int written = lists();
    EXPECT_GE(written, 10);
    EXPECT_LT(written, kSets);
    ASSERT_EQ(fstest::shown().size(), 2u);
    EXPECT_EQ(fstest::shown()[1], "Files found: " + std::to_string(written) + "\r\nFiles skipped: 0\r\nFiles exported: "
                                      + std::to_string(written) + "\r\nExport cancelled: "
                                      + std::to_string(kSets - written) + " files not exported");
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(RecordsLoaded);  // the set is closed as after any batch export
}

TEST_F(LongWork, ACloseRequestDuringAFolderExportCancelsItAndCloses)
{
    when(10, [&] { form->close(); });  // as the window manager or SIGTERM asks
    fstest::scripted().push("ok");     // the confirmation; no summary is asked for
    form->FormActivate();
    EXPECT_TRUE(form->isVisible());  // the close waits for the export to stop
    const int written = lists();
    EXPECT_GE(written, 10);
    EXPECT_LT(written, kSets);
    EXPECT_EQ(fstest::shown().size(), 1u);

    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, kvtest::kPatienceMs));
    EXPECT_EQ(lists(), written);
}

} // namespace
