// The firmware window on real widgets offscreen, end to end: opened from the
// Help menu over the main window, a check and a full update of a simulated
// RTA370 (its menu on a pseudo-terminal, its port and disk in a fake USB
// tree) from a local HTTPS firmware channel, ending with the success message
// once the logger has restarted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <string>

#include "device_host.h"
#include "firmware_image.h"
#include "extension/device/firmware_dialog.h"
#include "extension/device/ui/firmware_window.h"
#include "extension/device/ui/help_menu_items.h"
#include "extension/device/update_test_server.h"
#include "platform/prompt.h"
#include "sim/usb_logger.h"

using namespace kvcomm;

using namespace vytfirmware;
namespace fs = std::filesystem;

namespace {

platform::ScriptedPrompt& scripted() { return static_cast<platform::ScriptedPrompt&>(platform::prompt()); }

using devtest::loggerImage;

template <class T>
T* control(int id)
{
    QWidget* w = firmwareWindow();
    return w ? w->findChild<T*>(QStringLiteral("vyt%1").arg(id)) : nullptr;
}
QString text(int id)
{
    if (auto* l = control<QLabel>(id))
        return l->text();
    return control<QPlainTextEdit>(id)->toPlainText();
}
// Check firmware, Update device, Close: which are active, as "101".
std::string buttons()
{
    std::string s;
    for (int id : {504, 505, 506})
        s += control<QPushButton>(id)->isEnabled() ? '1' : '0';
    return s;
}

QMainWindow*& mainSlot()
{
    static QMainWindow* w = nullptr;
    return w;
}

} // namespace

TEST(FirmwareWindow, UpdatesTheLoggerFromTheHelpMenu)
{
    scripted().clear();
    kvtest::FirmwareChannel channel;
    channel.use();
    fs::remove_all(firmwareBackupFolder());
    const std::string bin = loggerImage(2, 0, 1);
    channel.serve("rta_m_update_hw3.1.2_2.0.1.bin", bin);
    channel.serve("latest.json", "{\"version\":\"2.0.1\",\"hardware\":\"3.1.2\",\"filename\":"
                                 "\"rta_m_update_hw3.1.2_2.0.1.bin\",\"readme_url\":\"" +
                                     channelBase() + "notes.txt\",\"sha256\":\"" + kvtest::sha256Hex(bin) + "\"}");
    channel.serve("notes.txt", "MEVO firmware 2.0.1\n\n- Faster start-up after a restart.\n");

    devtest::DeviceHost host;
    devtest::PumpingClock clock{host, 10};
    QMainWindow main;
    mainSlot() = &main;
    host.services().windowHandle = [](VytObject) -> void* { return mainSlot(); };
    QMenu* help = main.menuBar()->addMenu("&Help");
    main.show();
    kvsim::UsbTree tree;
    kvsim::UsbLoggerDevice logger(tree, kvsim::UsbLogger{.model = "RTA370", .serial = "1234", .swVer = "2.0.0"});
    ASSERT_TRUE(host.openPort(logger.comNumber()));
    host.identify(vytsettings::Kind::InstrumentLogger, logger.comNumber(),
                  "\r\nRTA370 Instrument logger SN1234 ver-2.0.0\r\n");
    vytupdate::updateMenu(&main);

    // While a job runs the window refuses to close and says how long it has
    // been going.
    int closeTries = 0;
    bool closedDuringJob = false;
    QString elapsed;
    host.alongside = [&] {
        logger.poll();
        QWidget* w = firmwareWindow();
        if (w && !control<QPushButton>(506)->isEnabled() && closeTries < 3) {
            ++closeTries;
            w->close();
            closedDuringJob = closedDuringJob || !w->isVisible();
            elapsed = text(509);
        }
    };

    std::string afterCheck, notesShown, afterUpdate, titleDuringUpdate;
    std::string buttonsAfterCheck, buttonsAfterUpdate, elapsedAfterUpdate, supportedAfterUpdate;
    bool opened = false;
    QTimer::singleShot(0, [&] {
        QWidget* w = firmwareWindow();
        opened = w && w->isVisible() && QApplication::activeModalWidget() == w;
        if (!opened)
            return;
        EXPECT_EQ(w->windowTitle(), "MEVO OV - Firmware");
        EXPECT_EQ(buttons(), "101");
        EXPECT_FALSE(control<QWidget>(508)->isVisible());
        EXPECT_TRUE(text(502).startsWith("Choose Check firmware to identify the connected device"));

        control<QPushButton>(504)->click();
        afterCheck = text(501).toStdString();
        notesShown = text(502).toStdString();
        buttonsAfterCheck = buttons();

        scripted().push("yes");
        scripted().push("ok");
        closeTries = 0;
        control<QPushButton>(505)->click();
        afterUpdate = text(501).toStdString();
        buttonsAfterUpdate = buttons();
        supportedAfterUpdate = text(507).toStdString();
        EXPECT_FALSE(control<QWidget>(509)->isVisible());
        EXPECT_EQ(w->windowTitle(), "MEVO OV - Firmware");

        // Resizing: never below 680 x 490; the details grow with the window
        // and the buttons stay at the bottom.
        w->resize(600, 400);
        EXPECT_EQ(w->size(), QSize(680, 490));
        w->resize(900, 700);
        EXPECT_EQ(control<QWidget>(502)->geometry(), QRect(16, 168, 868, 404));
        EXPECT_EQ(control<QWidget>(506)->geometry(), QRect(778, 656, 106, 28));
        control<QPushButton>(506)->click();
    });
    ASSERT_EQ(help->actions()[1]->text(), "&Firmware...");
    help->actions()[1]->trigger();  // returns when the window has closed

    ASSERT_TRUE(opened);
    EXPECT_EQ(firmwareWindow(), nullptr);
    const std::string where =
        "RTA370 SN1234 | HW 3.1.2 | COM" + std::to_string(logger.comNumber()) + " | " + logger.disk().string();
    EXPECT_EQ(afterCheck, where + "\nInstalled firmware: 2.0.0\nNew firmware available: 2.0.1");
    EXPECT_NE(notesShown.find("Faster start-up after a restart."), std::string::npos) << notesShown;
    EXPECT_EQ(buttonsAfterCheck, "111");
    EXPECT_GT(closeTries, 0);
    EXPECT_FALSE(closedDuringJob);
    EXPECT_TRUE(elapsed.startsWith("Update in progress. Keep USB connected and leave the device powered on.\nElapsed: "))
        << elapsed.toStdString();

    // The success message came after the logger restarted on its new firmware.
    ASSERT_EQ(scripted().messages.size(), 2u);
    EXPECT_EQ(scripted().messages[1].text.rfind("Firmware update successful.\r\n\r\nRTA370 SN1234 now runs 2.0.1\r\n", 0),
              0u)
        << scripted().messages[1].text;
    EXPECT_EQ(afterUpdate, phaseText(Phase::Done));
    EXPECT_EQ(buttonsAfterUpdate, "101");
    EXPECT_EQ(supportedAfterUpdate.rfind("Configuration backup: " + firmwareBackupFolder().string(), 0), 0u);
    EXPECT_EQ(logger.version(), "2.0.1");
    EXPECT_EQ(logger.restarts, (std::vector<std::string>{"update", "reset"}));
    EXPECT_FALSE(vytsettings::device().settingsBusy);

    host.link.Close();
    host.alongside = nullptr;
    mainSlot() = nullptr;
}
