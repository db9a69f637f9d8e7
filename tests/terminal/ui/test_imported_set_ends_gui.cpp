// The extension library's view of an imported set lasts as long as that set:
// the whole program with the real library imports a logger file as a native
// dataset, whose "Imported fields" window opens in front of the maximised main
// window; every other way a set is then loaded (File > Import of a dump, a
// channel file or a burst file, File > Open of a set without imported fields,
// a split) closes that window and the library's graph, and leaves the list and
// the graph buttons to the program's own views of what is open now.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <functional>

#include "platform/prompt.h"
#include "platform/settings.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/edits/split_file_dlg.h"
#include "terminal/ui/forms.h"
#include "terminal/ui/graphs/multigraph.h"
#include "terminal/ui/gui_helpers.h"
#include "terminal/ui/host_services_impl.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/views/select_dlg.h"

using namespace kvdata;
using namespace kvui;
namespace fs = std::filesystem;

namespace {

platform::ScriptedPrompt& scripted() { return static_cast<platform::ScriptedPrompt&>(platform::prompt()); }

// The visible library window of that class, or nullptr.
QWidget* libraryWindow(const char* className)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == className && w->isVisible())
            return w;
    return nullptr;
}

std::string windowName(const QWidget* w)
{
    return w ? w->objectName().toStdString() + " \"" + w->windowTitle().toStdString() + "\"" : "no window";
}

class ImportedSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::remove(platform::settingsFilePath(platform::Hive::CurrentUser));
        ASSERT_TRUE(guitest::noStartupUpdateOffer());
        scripted().clear();
        scripted().messages.clear();
        connectExtension();
        ExtensionBinding::instance().resetForTests();
        ExtensionBinding::instance().setFolder((kvtest::binaryDir() / "bin").string());
        ExtensionBinding::instance().setHost(&programHostServices());
        form = std::make_unique<TForm1>(std::vector<std::string>{}, TForm1::Options{&timers});
        CreateForms(form.get());
        InstallProgramCommands(*form);
        form->showMaximized();
        ASSERT_TRUE(ExtensionBinding::instance().loaded()) << ExtensionBinding::instance().lastError();
        // Every selection the program asks for is confirmed as it stands.
        QObject::connect(&confirm, &QTimer::timeout, [] {
            if (SelectDlg && SelectDlg->isVisible())
                SelectDlg->OKBtn->click();
        });
        confirm.start(5);
    }
    void TearDown() override
    {
        confirm.stop();
        CallVytNative(vnCloseFile);  // the library keeps nothing of this test's sets
        QList<QPointer<QWidget>> left;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName().startsWith(QStringLiteral("VYT")))
                left.append(w);
        for (const QPointer<QWidget>& w : left)
            delete w.data();
        form.reset();
        guitest::unbindExtension();
        scripted().clear();
        scripted().lenient = false;
        // The program as it starts, without a set: the imported sets' probe
        // model gave salinity and conductivity three decimals.
        MeasFileBase.clear();
        MeasHeader = NewMeasFileHeader();
        UpdateSensorFlags("");
    }

    // File > Import of a logger file in the library's field format: the
    // library writes it as `name`.KV5 with its side file and opens it.
    void importNative(const std::string& name)
    {
        const fs::path source = dir / (name + ".txt");
        kvtest::writeFileBytes(source, "FIELDS: DATE;TIME;T;P;Tilt\n"
                                       "2024-05-01;12:00:00;21.5;2;7\n"
                                       "2024-05-01;12:00:01;21.4;3;8\n"
                                       "2024-05-01;12:00:02;21.3;4;9\n");
        scripted().push(source.string());                 // "Import CSV/TXT"
        scripted().push((dir / (name + ".KV5")).string()); // "Import CSV/TXT - Save native dataset"
        form->mnuImportLegacy->trigger();
    }
    // File > Import of a text file the program imports itself, saved as `set`.
    void importText(const std::string& file, const std::string& text, const std::string& set)
    {
        kvtest::writeFileBytes(dir / file, text);
        scripted().push((dir / file).string());
        scripted().push((dir / set).string());
        form->mnuImportLegacy->trigger();
    }

    guitest::NoTimers timers;
    std::unique_ptr<TForm1> form;
    QTimer confirm;
    kvtest::TempDir dir{"imported-set"};
};

TEST_F(ImportedSet, EveryOtherLoadEndsTheLibrarysViewOfTheImportedSet)
{
    const struct Case {
        const char* name;
        std::string set;  // the imported set before the load
        std::function<void()> load;
    } cases[] = {
        {"File > Import of a captured dump", "cast_dump",
         [this] {
             importText("dump.txt",
                          "DATE 24-03-05 TIME 12:00:00 INTERVAL 1S\r\nTD 1234\r\nN0001 T10.000 P1.00\r\n"
                          "N0002 T10.500 P2.00\r\nN0003 T11.000 P3.00\r\nEND OF DATA\r\n",
                          "dump.KV5");
         }},
        {"File > Import of a channel file", "cast_channel",
         [this] {
             importText("channel.txt",
                          "Station no: 12\r\nStation name: Fjord\r\nCH1 KV500 Ser.No. 1234\r\n"
                          "Date 12-03-04 Time 10:00:00 Interval 10S\r\nCH1 N0040 S34.100 C40.200 T12.30 P1.00\r\n"
                          "Date 12-03-04 Time 10:00:10 Interval 10S\r\nCH1 N0041 S34.101 C40.200 T12.30 P2.00\r\n"
                          "Date 12-03-04 Time 10:00:20 Interval 10S\r\nCH1 N0042 S34.102 C40.200 T12.30 P3.00\r\n",
                          "channel.KV5");
         }},
        {"File > Import of a burst file", "cast_burst",
         [this] {
             importText("pressure.burst",
                          "BURST DATA from MEVO instrument\r\nDigi PSI:20121105-134500;3\r\n"
                          "*0001 14.5\r\n*0002 14.6\r\n*0003 14.7\r\n",
                          "pressure.KV5");
         }},
        {"File > Open of a set without imported fields", "cast_open",
         [this] {
             // The imported set's own records, without its side file.
             fs::copy_file(dir / "cast_open.KV5", dir / "plain.KV5");
             fs::copy_file(dir / "cast_open.RF2", dir / "plain.RF2");
             scripted().push((dir / "plain.KV5").string());
             form->commands.open(nullptr);
         }},
        {"Util > Split data file, which shows no set after", "cast_split",
         [this] {
             guitest::whenModal<TSplitFileDlg>([this](TSplitFileDlg& split) {
                 scripted().push((dir / "cast_split.KV5").string());  // the input: the imported set
                 split.LoadBtn->click();
                 scripted().lenient = true;  // one series cannot be split: the program says so
                 split.OKBtnClick();
                 scripted().lenient = false;
                 split.reject();
             });
             form->findChild<QAction*>("mnuSplitFile")->trigger();
         }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& set = c.set;

        // The imported set: its fields in a window of their own, in front of
        // the main window, and the library's graph on the Time button.
        guitest::RaiseCount watch([](const QObject* o) { return o->objectName() == QStringLiteral("VYTImportData"); });
        importNative(set);
        ASSERT_EQ(MeasCount, 3);
        QWidget* fields = libraryWindow("VYTImportData");
        ASSERT_NE(fields, nullptr);
        EXPECT_EQ(fields->windowTitle(), "MEVO OV - Imported fields");
        EXPECT_GE(watch.count, 1);
        // The activation comes through the window system's events.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == fields; }, kvtest::kPatienceMs))
            << "in front: " << windowName(QApplication::activeWindow());
        ASSERT_TRUE(form->sbtnGrTime->isEnabled());
        form->sbtnGrTime->click();
        ASSERT_NE(MultigraphInstance, nullptr);
        EXPECT_EQ(MultigraphInstance->windowTitle().toStdString(), "Graph - " + set + ".KV5");

        c.load();

        // Nothing of the imported set is left on screen.
        EXPECT_EQ(libraryWindow("VYTImportData"), nullptr);
        EXPECT_EQ(MultigraphInstance, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->windowTitle().contains("Imported"); }, kvtest::kPatienceMs))
            << form->windowTitle().toStdString();
        // The list, Time and Depth are the program's own.
        form->sbtnList->click();
        EXPECT_EQ(libraryWindow("VYTImportData"), nullptr);
        EXPECT_EQ(form->Page(), 3);
        for (QToolButton* graph : {form->sbtnGrTime, form->sbtnGrDepth}) {
            if (!graph->isEnabled())
                continue;
            graph->click();
            EXPECT_EQ(MultigraphInstance, nullptr) << graph->objectName().toStdString();
            EXPECT_EQ(form->Page(), 1) << graph->objectName().toStdString();
        }
        EXPECT_EQ(scripted().remaining(), 0u);
    }
}

} // namespace
