// Detection and the download gate, with the real extension library, real
// windows offscreen and a simulated RTA370 logger on a pseudo-terminal: the
// logger found by a detection opens the gate (Download, Interval and
// TIME/DATE enabled) once the instrument link is open on its port, whether
// the detection ran from the communication dialog's own Detect button, the
// user taking his time before the dialog's OK, or from the terminal page's
// Detect button, which applies what it found at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/serial.h"
#include "platform/settings.h"
#include "sim/simulator.h"
#include "support/empty_stores.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "terminal/ui/comm/auto_baud_dlg.h"
#include "terminal/ui/comm/comm_commands.h"
#include "terminal/ui/comm/comm_param_dlg.h"
#include "terminal/ui/core/comm/detection.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/forms.h"
#include "terminal/ui/gui_helpers.h"
#include "terminal/ui/host_services_impl.h"
#include "terminal/ui/main_window.h"

using namespace kvcomm;

using namespace kvui;

namespace {

using guitest::NoTimers;

// The wake follow-up's timers: a logger needs none, so none may start.
class HeldTimers : public OneShotTimers {
public:
    bool start(int, std::function<void()>) override
    {
        ++started;
        return true;
    }
    int started = 0;
};

// Runs `step` from the event loop every 20 ms until it answers true (or 60 s
// pass): the modal dialogs are driven from inside their own loops.
void whenReady(const std::function<bool()>& step)
{
    auto* t = new QTimer;
    auto ticks = std::make_shared<int>(0);
    QObject::connect(t, &QTimer::timeout, t, [t, step, ticks] {
        if (step() || ++*ticks > 3000) {
            t->stop();
            t->deleteLater();
        }
    });
    t->start(20);
}

// The detection dialog is up and every probe has finished.
bool detectionFinished()
{
    return dlgAutoBaud && dlgAutoBaud->isVisible() && !dlgAutoBaud->logic.Elements.empty() &&
           !dlgAutoBaud->Timer1->isActive();
}

class DetectionGate : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvtest::emptySettingsStores();
        platform::setSerialSysRoot(noPorts.str());  // only the ports the test maps
        platform::Registry().deleteKey(platform::kPortsKey);
        ASSERT_TRUE(guitest::noStartupUpdateOffer());
        connectExtension();
        ExtensionBinding::instance().resetForTests();
        ExtensionBinding::instance().setFolder((kvtest::binaryDir() / "bin").string());
        ExtensionBinding::instance().setHost(&programHostServices());
    }
    void TearDown() override
    {
        form.reset();
        guitest::unbindExtension();
        CommParamDlg = nullptr;
        dlgAutoBaud = nullptr;
        Detection() = TDetection{};
        platform::setSerialSysRoot("/");
        platform::Registry().deleteKey(platform::kPortsKey);
    }
    void open()
    {
        form = std::make_unique<TForm1>(std::vector<std::string>{}, TForm1::Options{&startTimers});
        CreateForms(form.get());
        InstallCommCommands(*form);
        Detection().Timers = &wake;
        form->resize(900, 640);
        form->show();
    }
    // Download, Interval and TIME/DATE enabled (true) or disabled (false)
    // within a few ticks of the gate.
    bool gate(bool enabled)
    {
        return QTest::qWaitFor(
            [&] {
                return form->btnDownload->isEnabled() == enabled && form->btnInterval->isEnabled() == enabled &&
                       form->btnTimeDate->isEnabled() == enabled;
            },
            kvtest::kPatienceMs);
    }

    kvtest::TempDir noPorts{"kv-noports"};
    NoTimers startTimers;
    HeldTimers wake;
    std::unique_ptr<TForm1> form;
};

} // namespace

TEST_F(DetectionGate, BothDetectButtonsOpenTheGateForTheLoggerFound)
{
    kvsim::Simulator logger;
    logger.start("usb_logger", kvsim::Setup{kvsim::Transport::Pty, "9600 7E1", {{"sn", "3701234"}}});
    logger.mapTo(6);
    kvsim::FastClockScope clock(2);
    open();
    ASSERT_TRUE(ExtensionBinding::instance().loaded()) << ExtensionBinding::instance().lastError();
    TQrObjComm& inst = form->core.InstComm;
    EXPECT_TRUE(gate(false));

    // The communication dialog's Detect; the user reads the dialog for longer
    // than the library waits for a link on a detected port, then OK.
    bool detected = false;
    std::chrono::steady_clock::time_point backInDialog;
    whenReady([&] {
        if (!detected) {
            if (!CommParamDlg->isVisible())
                return false;
            detected = true;
            QTimer::singleShot(0, CommParamDlg->DetectBtn, [] { CommParamDlg->DetectBtn->click(); });
            whenReady([&] {
                if (!detectionFinished())
                    return false;
                EXPECT_EQ(dlgAutoBaud->logic.InstrumentRow(), 0);
                dlgAutoBaud->OKBtn->click();
                backInDialog = std::chrono::steady_clock::now();
                return true;
            });
            return false;
        }
        if (backInDialog == std::chrono::steady_clock::time_point{} ||
            std::chrono::steady_clock::now() - backInDialog < std::chrono::milliseconds(7500))
            return false;
        EXPECT_EQ(CommParamDlg->cbInstPort->currentText().toStdString(), "Com6");
        CommParamDlg->OKBtn->click();
        return true;
    });
    QTest::mouseClick(form->btnCommSetup, Qt::LeftButton);
    ASSERT_TRUE(detected);
    EXPECT_TRUE(inst.IsOpen());
    EXPECT_EQ(inst.Port(), 6);
    EXPECT_TRUE(gate(true)) << "Detect in the communication dialog";

    // Closing the link forgets the logger; the terminal page's Detect finds it
    // again and the link reopens on it at once.
    inst.Close();
    EXPECT_TRUE(gate(false));
    whenReady([&] {
        if (!detectionFinished())
            return false;
        dlgAutoBaud->OKBtn->click();
        return true;
    });
    QTest::mouseClick(form->btnPhone, Qt::LeftButton);
    EXPECT_TRUE(inst.IsOpen());
    EXPECT_EQ(inst.Port(), 6);
    EXPECT_TRUE(gate(true)) << "Detect on the terminal page";
    EXPECT_EQ(wake.started, 0);
}
