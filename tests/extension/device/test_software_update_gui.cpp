// The library's Help-menu items, the start-up offer and the software update
// window on real widgets offscreen, against a local HTTPS update server; the
// update installer is a stand-in that records its arguments.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "extension/device/help_menu.h"
#include "extension/device/ui/firmware_window.h"
#include "extension/device/ui/help_menu_items.h"
#include "extension/device/ui/software_update_window.h"
#include "extension/device/update_manifest.h"
#include "extension/device/update_offer.h"
#include "extension/device/update_test_server.h"
#include "extension/host_bridge.h"
#include "platform/prompt.h"
#include "platform/settings.h"
#include "support/wait.h"

using namespace vytupdate;
namespace fs = std::filesystem;

namespace {

platform::ScriptedPrompt& scripted() { return static_cast<platform::ScriptedPrompt&>(platform::prompt()); }

void clearStartupSetting()
{
    platform::Registry reg;
    if (reg.openKey("\\Software\\QRX\\RaVezed\\SoftwareUpdate", true))
        reg.deleteValue("DisableStartupCheck");
    reg.flush();
}

// The library's part of every view refresh (event 20).
void refresh(QMainWindow& main)
{
    updateMenu(&main);
    installStartupOffer(&main);
}

QTimer* offerTimer(QMainWindow& main) { return main.findChild<QTimer*>("vytUpdateOfferTimer"); }

// The timer's next period, without waiting for it.
void fire(QTimer* timer) { QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection); }

template <class T>
T* control(int id)
{
    QWidget* w = updateWindow();
    return w ? w->findChild<T*>(QStringLiteral("vyt%1").arg(id)) : nullptr;
}
QString status() { return control<QLabel>(601)->text(); }
QString notes() { return control<QPlainTextEdit>(602)->toPlainText(); }
// Check now, Install update, Later: which are active, as "110".
std::string buttons()
{
    std::string s;
    for (int id : {605, 606, 607})
        s += control<QPushButton>(id)->isEnabled() ? '1' : '0';
    return s;
}

void closeUpdateWindow()
{
    if (QWidget* w = updateWindow()) {
        w->close();
        EXPECT_TRUE(QTest::qWaitFor([] { return updateWindow() == nullptr; }, kvtest::kPatienceMs));
    }
}

// The terminal program's host services while its command-line folder
// export runs.
class HostExporting {
public:
    HostExporting()
    {
        services_.size = sizeof services_;
        services_.version = VYT_HOST_SERVICES_VERSION;
        services_.quietMode = []() -> int32_t { return 1; };
        previous_ = vyt::hostSlot();
        vyt::hostSlot() = &services_;
    }
    ~HostExporting() { vyt::hostSlot() = previous_; }
    HostExporting(const HostExporting&) = delete;
    HostExporting& operator=(const HostExporting&) = delete;

private:
    HostServices services_{};
    const HostServices* previous_ = nullptr;
};

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        scripted().clear();
        scripted().messages.clear();
        main.menuBar()->addMenu("&File")->addAction("E&xit");
        help = main.menuBar()->addMenu("He&lp");
        help->addAction("&About");
        main.show();
    }
    void TearDown() override { closeUpdateWindow(); }

    QMainWindow main;
    QMenu* help = nullptr;
};

class UpdateWindow : public MainWindow {
protected:
    static void SetUpTestSuite() { server_ = new kvtest::SoftwareUpdateServer; }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        MainWindow::SetUp();
        server_->use();
        // The launcher's hand-over: its file, its process id and the installer,
        // a stand-in that writes its arguments, one per line.
        const fs::path dir = server_->folder();
        components = dir / "components";
        fs::remove_all(components);
        fs::create_directories(components);
        launcher = dir / "MEVO_Orvane";
        kvtest::writeFileBytes(launcher, "the running launcher");
        installer = components / "VYT_Update";
        args = dir / "args";
        fs::remove(args);
        kvtest::writeFileBytes(installer, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"" + args.string() +
                                              ".tmp\" && mv \"" + args.string() + ".tmp\" \"" + args.string() +
                                              "\"\n");
        chmod(installer.c_str(), 0700);
        setenv("VYT_LAUNCHER_PATH", launcher.c_str(), 1);
        setenv("VYT_LAUNCHER_PID", "4711", 1);
        setenv("VYT_UPDATE_HELPER", installer.c_str(), 1);
    }
    void TearDown() override
    {
        MainWindow::TearDown();
        unsetenv("VYT_LAUNCHER_PATH");
        unsetenv("VYT_LAUNCHER_PID");
        unsetenv("VYT_UPDATE_HELPER");
    }

    static std::string base() { return server_->base(); }
    static void serve(const std::string& name, const std::string& bytes) { server_->serve(name, bytes); }
    static void publish(const std::string& version, const std::string& sha)
    {
        serve("latest.json", "{\"version\":\"" + version + "\",\"url\":\"" + base() +
                                 "release-9.9.9.zip\",\"readme_url\":\"" + base() + "notes.txt\",\"sha256\":\"" +
                                 sha + "\"}");
    }

    // Presses Check now and waits for the result.
    void checkNow()
    {
        control<QPushButton>(605)->click();
        ASSERT_TRUE(QTest::qWaitFor([] { return control<QPushButton>(607)->isEnabled(); }, 20000));
    }

    fs::path components, launcher, installer, args;
    static kvtest::SoftwareUpdateServer* server_;
};

kvtest::SoftwareUpdateServer* UpdateWindow::server_ = nullptr;

} // namespace

TEST_F(MainWindow, TheHelpMenuGetsItsItemsOnce)
{
    clearStartupSetting();
    for (int i = 0; i < 3; ++i)
        refresh(main);
    QStringList texts;
    QList<int> ids;
    for (QAction* a : help->actions()) {
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        ids << a->property("commandId").toInt();
    }
    EXPECT_EQ(texts, QStringList({"&Quick guide...", "&About", "&Firmware...", "-", "&Update software..."}));
    EXPECT_EQ(ids, QList<int>({vytupdate::kQuickGuideCommand, 0, vytupdate::kFirmwareCommand, 0,
                               vytupdate::kUpdateCommand}));
    EXPECT_TRUE(main.menuBar()->actions()[0]->menu()->actions().size() == 1);  // File is left alone

    // An item the program took away is back when the menu opens.
    QAction* firmware = help->actions()[2];
    help->removeAction(firmware);
    delete firmware;
    emit help->aboutToShow();
    ASSERT_EQ(help->actions().size(), 5);
    EXPECT_EQ(help->actions()[4]->text(), "&Firmware...");

    // Help > Update software opens the one window; again only brings it forward.
    help->actions()[3]->trigger();
    help->actions()[3]->trigger();
    EXPECT_EQ(main.findChildren<QDialog*>("VYTSoftwareUpdate").size(), 1);
    ASSERT_NE(updateWindow(), nullptr);
    EXPECT_EQ(updateWindow()->windowTitle(), "MEVO OV - Update software");

    // Firmware while the software update window is open: only a message.
    scripted().push("ok");
    help->actions()[4]->trigger();
    EXPECT_EQ(vytfirmware::firmwareWindow(), nullptr);
    ASSERT_EQ(scripted().messages.size(), 1u);
    EXPECT_EQ(scripted().messages[0].text, "Close the software update window before opening device firmware.");
    EXPECT_EQ(scripted().messages[0].caption, "MEVO OV - Firmware");
}

TEST_F(MainWindow, TheUpdateWindowIsOfferedAfterStartUnlessSwitchedOff)
{
    clearStartupSetting();
    refresh(main);
    QTimer* timer = offerTimer(main);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 1500);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(updateWindow(), nullptr);

    // A modal dialog of the program is in front: the offer waits for it.
    QDialog modal(&main);
    modal.setModal(true);
    modal.show();
    fire(timer);
    EXPECT_EQ(updateWindow(), nullptr);
    EXPECT_TRUE(timer->isActive());
    modal.hide();
    // The command-line folder export runs (the host's quiet mode): the offer
    // waits for its end.
    {
        HostExporting exporting;
        fire(timer);
        fire(timer);
        EXPECT_EQ(updateWindow(), nullptr);
        EXPECT_TRUE(timer->isActive());
    }
    fire(timer);
    ASSERT_NE(updateWindow(), nullptr);
    EXPECT_TRUE(updateWindow()->isVisible());
    EXPECT_FALSE(timer->isActive());
    // Later refreshes start no second offer.
    refresh(main);
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(main.findChildren<QTimer*>("vytUpdateOfferTimer").size(), 1);

    // The window opens idle: nothing looked up, only Check now and Later.
    EXPECT_EQ(status(), QString("Installed version: 1.4.11\nWould you like to check %1 for a newer version?")
                            .arg(QString::fromStdString(vytupdate::serverHost())));
    EXPECT_TRUE(notes().startsWith("No internet connection is made until you choose Check now."));
    EXPECT_EQ(buttons(), "101");
    EXPECT_EQ(updateWindow()->focusWidget(), control<QPushButton>(605));

    // Ticking the box switches the offer off for the next start.
    QCheckBox* box = control<QCheckBox>(603);
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_TRUE(updateDisabled());
    closeUpdateWindow();
    QMainWindow next;
    next.menuBar()->addMenu("&Help");
    next.show();
    refresh(next);
    ASSERT_NE(offerTimer(next), nullptr);
    EXPECT_FALSE(offerTimer(next)->isActive());
    updateShow(&next);
    EXPECT_TRUE(control<QCheckBox>(603)->isChecked());
    control<QCheckBox>(603)->click();
    EXPECT_FALSE(updateDisabled());
    closeUpdateWindow();

    // Switched on again: the menu before the first tick opens one window.
    QMainWindow third;
    third.menuBar()->addMenu("&Help");
    third.show();
    refresh(third);
    ASSERT_TRUE(offerTimer(third)->isActive());
    third.menuBar()->actions()[0]->menu()->actions().last()->trigger();
    EXPECT_NE(updateWindow(), nullptr);
    EXPECT_FALSE(offerTimer(third)->isActive());
    closeUpdateWindow();
}

TEST_F(UpdateWindow, ChecksDownloadsAndHandsOverToTheInstaller)
{
    std::string package = "PK\x03\x04 the new release";
    package += std::string(200000, 'p');
    serve("release-9.9.9.zip", package);
    publish("9.9.9", kvtest::sha256Hex(package));
    serve("notes.txt", "Version 9.9.9\nFaster downloads.\n");
    updateShow(&main);
    ASSERT_NE(updateWindow(), nullptr);
    EXPECT_EQ(buttons(), "101");

    // Checking: everything off, and the window stays while the check runs.
    control<QPushButton>(605)->click();
    EXPECT_EQ(status(), QString("Checking %1 for software updates...\nYou can continue using the main program while "
                                "this check runs.")
                            .arg(QString::fromStdString(server_->host())));
    EXPECT_EQ(notes(), "");
    EXPECT_EQ(buttons(), "000");
    updateWindow()->close();
    QTest::keyClick(updateWindow(), Qt::Key_Escape);
    EXPECT_TRUE(updateWindow() && updateWindow()->isVisible());

    // The result.
    ASSERT_TRUE(QTest::qWaitFor([] { return control<QPushButton>(607)->isEnabled(); }, 20000));
    EXPECT_EQ(status(), "Installed version: 1.4.11\nNew version available: 9.9.9");
    EXPECT_EQ(notes(), "Version 9.9.9\nFaster downloads.\n");
    EXPECT_EQ(buttons(), "111");

    // Downloading, once the user agreed; then the installer takes over and
    // the window goes.
    scripted().push("yes");
    control<QPushButton>(606)->click();
    ASSERT_EQ(scripted().messages.size(), 1u);
    EXPECT_EQ(scripted().messages[0].caption, "Install MEVO OV update");
    EXPECT_EQ(scripted().messages[0].buttons, platform::Buttons::YesNo);
    EXPECT_EQ(scripted().messages[0].defaultAnswer, platform::Answer::No);
    // The question tells what the update does here: the launcher file
    // replaced beside a backup, the components in the per-user data folder;
    // nothing of program files or permissions of another system.
    const std::string question = scripted().messages[0].text;
    for (const char* says : {"Download and install this update?", "MEVO_Orvane", "backup", "MEVO_OV",
                             "~/.local/share", "Save your work"})
        EXPECT_NE(question.find(says), std::string::npos) << says << " in: " << question;
    for (const char* absent : {"EXE", "Windows", "administrator"})
        EXPECT_EQ(question.find(absent), std::string::npos) << absent << " in: " << question;
    EXPECT_EQ(status(), "Downloading and verifying the update...\nThe program will close only after the package has "
                        "been checked.");
    EXPECT_EQ(buttons(), "000");
    ASSERT_TRUE(QTest::qWaitFor([] { return updateWindow() == nullptr; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(args); }, kvtest::kPatienceMs));

    fs::path saved;
    for (const auto& e : fs::directory_iterator(components))
        if (e.path().filename().string().rfind("Update-", 0) == 0)
            saved = e.path() / "release.zip";
    EXPECT_EQ(kvtest::readFileBytes(saved), package);
    const std::string expected = installer.string() + "\n" + launcher.string() + "\n" + saved.string() + "\n" +
                                 kvtest::sha256Hex(package) + "\n9.9.9\nrelease-9.9.9.exe\n" +
                                 kvtest::sha256Hex("the running launcher") + "\n4711\n" + std::to_string(getpid()) +
                                 "\n" + std::to_string(static_cast<uint32_t>(main.winId())) + "\n";
    EXPECT_EQ(kvtest::readFileBytes(args), expected);
}

TEST_F(UpdateWindow, ResultsAndFailuresAreShownAndLeaveTheProgramAlone)
{
    serve("notes.txt", "Notes\r\n");
    updateShow(&main);
    struct Case {
        const char* what;
        std::string manifest;  // empty: none published
        QString result;        // after "Installed version: 1.4.11\n"
        QString notes;
        std::string buttons;
    } cases[] = {
        {"the same version",
         "{\"version\":\"1.4.11.0\",\"url\":\"" + base() + "release-9.9.9.zip\",\"readme_url\":\"" + base() +
             "notes.txt\",\"sha256\":\"\"}",
         "No newer version available. Server version: 1.4.11.0", "Notes\n", "101"},
        {"no manifest", "", "The update server returned HTTP 404. Try again later.", "", "101"},
        {"a broken manifest", "{\"version\":1}", "Invalid update manifest JSON", "", "101"},
        {"no release notes link",
         "{\"version\":\"9.9.9\",\"url\":\"" + base() + "release-9.9.9.zip\",\"readme_url\":\"\",\"sha256\":\"" +
             std::string(64, 'a') + "\"}",
         "New version available: 9.9.9",
         "Release notes could not be loaded.\nNo release notes link was supplied.\n\nYou can still install an "
         "available update.",
         "111"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(server_->www() / "latest.json");
        if (!c.manifest.empty())
            serve("latest.json", c.manifest);
        checkNow();
        EXPECT_EQ(status(), "Installed version: 1.4.11\n" + c.result);
        EXPECT_EQ(notes(), c.notes);
        EXPECT_EQ(buttons(), c.buttons);
    }

    // The offered package is not the one the manifest names: nothing is
    // saved, nothing started, and Check now starts over.
    serve("release-9.9.9.zip", "PK\x03\x04 tampered");
    scripted().push("yes");
    control<QPushButton>(606)->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return control<QPushButton>(607)->isEnabled(); }, 20000));
    EXPECT_EQ(status(), "Installed version: 1.4.11\nDownload checksum mismatch. Your current program has not been "
                        "changed.");
    EXPECT_EQ(buttons(), "101");
    for (const auto& e : fs::directory_iterator(components))
        EXPECT_EQ(e.path().filename(), "VYT_Update");
    EXPECT_FALSE(fs::exists(args));

    // Declining the question downloads nothing.
    checkNow();
    scripted().push("no");
    control<QPushButton>(606)->click();
    EXPECT_EQ(buttons(), "111");

    // A fresh window has looked nothing up.
    closeUpdateWindow();
    updateShow(&main);
    EXPECT_EQ(buttons(), "101");
    EXPECT_TRUE(notes().startsWith("No internet connection"));
}
