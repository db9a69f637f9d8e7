// The binding of the extension library: a stand-in library logs every event
// with its arguments at each raise point; a nonzero answer skips the
// program's own handling; event 32 can consume a chosen byte. Without a
// library every event answers 0 and Convert and Merge report it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/prompt.h"
#include "platform/settings.h"
#include "stub_extension/stub_control.h"
#include "support/temp_dir.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/host_services_impl.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/gui_helpers.h"

using namespace kvcomm;

using namespace kvui;

namespace {

using guitest::NoTimers;

platform::ScriptedPrompt& scripted() { return static_cast<platform::ScriptedPrompt&>(platform::prompt()); }

std::string ptr(const void* p) { return std::to_string(reinterpret_cast<intptr_t>(p)); }

class Binding : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::remove(platform::settingsFilePath(platform::Hive::CurrentUser));
        scripted().clear();
        connectExtension();
        ExtensionBinding::instance().resetForTests();
        ExtensionBinding::instance().setFolder(kvtest::StubExtension::folder());
        stub.reset();
    }
    void TearDown() override
    {
        form.reset();
        // The stand-in stays loaded with the answers the test gave it; the
        // tests after this one get no events from it.
        stub.reset();
        guitest::unbindExtension();
    }
    void makeForm()
    {
        form = std::make_unique<TForm1>(std::vector<std::string>{}, TForm1::Options{&timers});
        form->commands.download = [this](QObject*) { ++downloads; };
        form->commands.builtInImport = [this](const std::string& f) { imported.push_back(f); };
        form->commands.closeSeriesFile = [this] { ++closed; };
    }
    bool logged(const std::string& line) { return ("\n" + stub.log()).find("\n" + line + "\n") != std::string::npos; }

    kvtest::StubExtension stub;
    NoTimers timers;
    std::unique_ptr<TForm1> form;
    int downloads = 0;
    int closed = 0;
    std::vector<std::string> imported;
};

TEST_F(Binding, TheFirstRefreshLoadsTheLibraryAndHandsOverTheHost)
{
    makeForm();
    const std::string log = stub.log();
    EXPECT_EQ(log.rfind("attach\n20 " + ptr(form.get()) + " 0 0\n", 0), 0u) << log;
    EXPECT_EQ(stub.host(), &programHostServices());
    const HostServices& h = programHostServices();
    EXPECT_EQ(h.instrumentLink(form.get()), &form->core.InstComm);
    EXPECT_EQ(h.downloadButton(form.get()), static_cast<QObject*>(form->btnDownload));
    EXPECT_EQ(h.tag(static_cast<QObject*>(form->btnTimeDate)), fourCharTag("VYTT"));
    EXPECT_EQ(h.linkPort(&form->core.InstComm), 1u);
}

TEST_F(Binding, NonzeroAnswersSkipTheProgramsOwnHandling)
{
    makeForm();
    const std::string main = ptr(form.get());

    stub.setAnswer(41, 1);
    form->btnDownload->click();
    EXPECT_TRUE(logged("41 " + main + " " + ptr(static_cast<QObject*>(form->btnDownload)) + " 0"));
    EXPECT_EQ(downloads, 0);
    stub.setAnswer(41, 0);
    form->btnDownload->click();
    EXPECT_EQ(downloads, 1);

    // The Interval and TIME/DATE buttons never reach the file dialog while
    // the library takes event 40 (the scripted prompt has no answer ready).
    stub.setAnswer(40, 1);
    form->btnInterval->click();
    form->btnTimeDate->click();
    EXPECT_TRUE(logged("40 " + main + " " + ptr(static_cast<QObject*>(form->btnInterval)) + " 0"));
    EXPECT_TRUE(scripted().asked.empty());

    stub.setAnswer(11, 1);
    form->Closefile1->trigger();
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(logged("11 " + main + " " + ptr(form->Closefile1) + " 0"));

    stub.setAnswer(5, 1);
    form->SetPage(2);
    form->sbtnList->click();
    EXPECT_EQ(form->Page(), 2);
    stub.setAnswer(5, 0);
    form->sbtnList->click();
    EXPECT_EQ(form->Page(), 3);

    // A refresh the library takes leaves the views alone.
    stub.setAnswer(20, 1);
    form->mnuGPSPos->setChecked(true);
    EXPECT_TRUE(form->PanelGPS->isHidden());
}

TEST_F(Binding, ImportConvertAndMergeAreRoutedByTag)
{
    makeForm();
    const std::string main = ptr(form.get());
    kvtest::TempDir dir;
    const std::string file = (dir / "cast.txt").string();
    kvtest::writeFileBytes(file, "N0001 S35.0\r\n");

    // Import: event 1 with the chosen file; a nonzero answer skips the built-in import.
    stub.setAnswer(1, 1);
    scripted().push(file);
    form->mnuImportLegacy->trigger();
    EXPECT_TRUE(logged("1 " + main + " " + file + " 0"));
    EXPECT_TRUE(imported.empty());
    EXPECT_EQ(scripted().asked.back(), "Import CSV/TXT");
    EXPECT_TRUE(LegacyImportFlag);
    stub.setAnswer(1, 0);
    scripted().push(file);
    form->mnuImportLegacy->trigger();
    EXPECT_EQ(imported, std::vector<std::string>{file});

    // Convert: VytImport; its zero answer leads to the built-in import.
    imported.clear();
    scripted().push(file);
    form->btnImportCSV->click();
    EXPECT_TRUE(logged("import " + main + " " + file));
    EXPECT_EQ(scripted().asked.back(), "Convert CSV/TXT");
    EXPECT_FALSE(LegacyImportFlag);
    EXPECT_TRUE(imported.empty());
    stub.setImportAnswer(0);
    scripted().push(file);
    form->mnuImportASCII->trigger();
    EXPECT_EQ(imported, std::vector<std::string>{file});
    EXPECT_EQ(form->OpenDialog.filter, "Measurement Files (*.KV5)|*.KV5");  // restored

    form->btnMergeFiles->click();
    EXPECT_TRUE(logged("merge " + main));
}

TEST_F(Binding, EveryReceivedCharacterIsOfferedAndOneCanBeConsumed)
{
    makeForm();
    form->AddTerminalLine("");
    // A consumed byte does not count as received for the start-up hint.
    stub.consume('x');
    form->core.HandleChunk("x");
    EXPECT_FALSE(form->startup.somethingReceived());
    stub.consume('b');
    form->core.HandleChunk("abc\r");
    EXPECT_TRUE(form->startup.somethingReceived());
    EXPECT_TRUE(logged("32 120 1 0"));
    EXPECT_TRUE(logged("32 97 1 0"));
    EXPECT_TRUE(logged("32 98 2 0"));
    EXPECT_TRUE(logged("32 99 3 0"));
    EXPECT_TRUE(logged("32 13 4 0"));
    EXPECT_EQ(form->GetTerminalTail(2), "ac");
}

TEST_F(Binding, ALinkClosedOnAWorkerIsReportedOnTheUserInterfaceThread)
{
    makeForm();
    stub.reset();
    TQrObjComm probeLink;
    std::thread worker([&] { probeLink.Close(); });
    worker.join();
    EXPECT_FALSE(logged("34 " + ptr(&probeLink) + " 0 0"));
    QApplication::processEvents();
    EXPECT_TRUE(logged("34 " + ptr(&probeLink) + " 0 0"));
    EXPECT_TRUE(stub.lastCallOn(std::this_thread::get_id()));
}

TEST_F(Binding, ALinkGoneBeforeItsQueuedCloseRunsRaisesNothing)
{
    makeForm();
    stub.reset();
    auto workerLink = std::make_unique<TQrObjComm>();
    const std::string address = ptr(workerLink.get());
    std::thread worker([&] {
        workerLink->Close();
        workerLink.reset();  // freed before the user-interface thread gets to the event
    });
    worker.join();
    QApplication::processEvents();
    EXPECT_FALSE(logged("34 " + address + " 0 0"));
}

TEST_F(Binding, WithoutTheLibraryEveryEventAnswersZero)
{
    kvtest::TempDir empty;
    ExtensionBinding::instance().resetForTests();
    ExtensionBinding::instance().setFolder(empty.str());
    makeForm();
    EXPECT_TRUE(ExtensionBinding::instance().loadFailed());
    for (int code : {1, 2, 3, 5, 9, 20, 32, 40, 41})
        EXPECT_EQ(CallVytNative(code, 1, 2, 3), 0) << code;
    form->btnDownload->click();
    EXPECT_EQ(downloads, 1);

    // Merge reports the missing library, naming this platform's file.
    scripted().push("ok");
    form->btnMergeFiles->click();
    ASSERT_FALSE(scripted().messages.empty());
    EXPECT_EQ(scripted().messages.back().text,
              "Cannot load libVYT_Import151.so. Keep this module beside the VYT executable.");
    EXPECT_EQ(scripted().messages.back().caption, "MEVO OV - Import");
    EXPECT_EQ(scripted().messages.back().icon, platform::Icon::Error);

    // Convert shows its dialog, then the message; nothing is imported.
    kvtest::TempDir dir;
    const std::string file = (dir / "cast.csv").string();
    kvtest::writeFileBytes(file, "x");
    scripted().clear();
    scripted().push(file);
    scripted().push("ok");
    form->btnImportCSV->click();
    ASSERT_EQ(scripted().asked.size(), 2u);
    EXPECT_EQ(scripted().asked[0], "Convert CSV/TXT");
    EXPECT_EQ(scripted().messages.back().text.rfind("Cannot load libVYT_Import151.so", 0), 0u);
    EXPECT_TRUE(imported.empty());

    // The failed load is remembered: received bytes do not retry it, the
    // next view refresh does.
    ExtensionBinding::instance().setFolder(kvtest::StubExtension::folder());
    stub.reset();
    EXPECT_EQ(CallVytNative(32, 'a', 1, 0), 0);
    EXPECT_EQ(stub.log(), "");
    form->RefreshViews();
    EXPECT_TRUE(logged("20 " + ptr(form.get()) + " 0 0"));
    EXPECT_FALSE(ExtensionBinding::instance().loadFailed());
}

} // namespace
