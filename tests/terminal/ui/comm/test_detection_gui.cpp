// Detection and set-up from the main window, with real windows offscreen and
// simulated instruments on pseudo-terminals: the Detect button (the parameters
// dialog stays hidden), the rows of the detection dialog, what OK and Cancel
// leave in the links and the settings file, the wake after a probe's menu, the
// Setup button reopening the link, and a configured port that is not there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <functional>

#include "platform/registry_ini.h"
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
#include "terminal/ui/main_window.h"
#include "busy_port.h"
#include "terminal/ui/gui_helpers.h"

using namespace kvcomm;

using namespace kvui;

namespace {

using guitest::NoTimers;

// The wake follow-up's timers, held until the test fires them.
class HeldTimers : public OneShotTimers {
public:
    bool start(int ms, std::function<void()> fired) override
    {
        pending.push_back({ms, std::move(fired)});
        return true;
    }
    std::vector<std::pair<int, std::function<void()>>> pending;
};

// Runs `step` from the event loop every 20 ms until it answers true (or 30 s
// pass): the modal dialogs are driven from inside their own loops.
void whenReady(const std::function<bool()>& step)
{
    auto* t = new QTimer;
    auto started = std::make_shared<int>(0);
    QObject::connect(t, &QTimer::timeout, t, [t, step, started] {
        if (step() || ++*started > 1500) {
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

class DetectGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvtest::emptySettingsStores();
        platform::setSerialSysRoot(noPorts.str());  // only the ports the test maps
        platform::Registry().deleteKey(platform::kPortsKey);
        ExtensionBinding::instance().resetForTests();
        ExtensionBinding::instance().setFolder(noPorts.str());
    }
    void TearDown() override
    {
        form.reset();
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
        form->show();
    }
    std::string stored(const char* section, const char* key)
    {
        platform::RegistryIniFile st(kSettingsRoot);
        return st.ReadString(section, key, "(none)");
    }
    int storedInt(const char* section, const char* key)
    {
        platform::RegistryIniFile st(kSettingsRoot);
        return st.ReadInteger(section, key, -12345);
    }

    kvtest::TempDir noPorts{"kv-noports"};
    NoTimers startTimers;
    HeldTimers wake;
    std::unique_ptr<TForm1> form;
};

TEST_F(DetectGui, DetectButtonFindsBothInstrumentsAndOkAppliesTheFirst)
{
    kvtest::BusyPort busy;
    ASSERT_FALSE(busy.path.empty());
    platform::mapSerialPort(3, busy.path);
    kvsim::Simulator probe, logger;
    probe.start("kv500", kvsim::Setup{kvsim::Transport::Pty, "4800 8N1", {}});  // asleep
    logger.start("rta370", kvsim::Setup{kvsim::Transport::Pty, "9600 8N1", {}});
    probe.mapTo(4);
    logger.mapTo(6);
    kvsim::FastClockScope clock(2);  // a loaded machine still keeps up with the instruments
    open();
    TQrObjComm& inst = form->core.InstComm;
    ASSERT_EQ(inst.Port(), 1);  // the default port, which this machine lacks

    // First Cancel: no setting, no link and no wake changes.
    std::vector<std::string> rows;
    bool paramsShown = false;
    whenReady([&] {
        paramsShown = paramsShown || CommParamDlg->isVisible();
        if (!detectionFinished())
            return false;
        dlgAutoBaud->CancelBtn->click();
        return true;
    });
    QTest::mouseClick(form->btnPhone, Qt::LeftButton);
    EXPECT_FALSE(paramsShown);
    EXPECT_EQ(storedInt("Comm", "Port"), -12345);
    EXPECT_EQ(stored("Comm", "Kv500Parity"), "(none)");
    EXPECT_EQ(inst.Port(), 1);
    EXPECT_EQ(inst.Baud(), 9600u);
    EXPECT_TRUE(wake.pending.empty());

    // Then OK: the logger answers at the first speed tried, so it is found
    // first and gets "Instr"; the user clicks the probe's row instead.
    std::vector<std::string> picked;
    whenReady([&] {
        paramsShown = paramsShown || CommParamDlg->isVisible();
        if (!detectionFinished())
            return false;
        rows = dlgAutoBaud->lbProbes->rows();
        QListWidget* list = dlgAutoBaud->lbProbes->list();
        const QRect r = list->visualItemRect(list->item(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        picked = dlgAutoBaud->lbProbes->rows();
        dlgAutoBaud->OKBtn->click();
        return true;
    });
    QTest::mouseClick(form->btnPhone, Qt::LeftButton);
    EXPECT_FALSE(paramsShown);
    ASSERT_EQ(rows.size(), 3u);
    // Port, speed, parity, CTS, DSR, detected as, use as, the device.
    EXPECT_EQ(rows[0], "Com3;9600;n;;;Busy (Device or resource busy);;" + busy.path);
    EXPECT_EQ(rows[1], "Com4;4800;n;off;off;KV500;;" + probe.device());
    EXPECT_EQ(rows[2], "Com6;9600;n;off;off;RTA370;Instr;" + logger.device());
    ASSERT_EQ(picked.size(), 3u);
    EXPECT_EQ(picked[1], "Com4;4800;n;off;off;KV500;Instr;" + probe.device());
    EXPECT_EQ(picked[2], "Com6;9600;n;off;off;RTA370;;" + logger.device());

    // OK applied port, speed and parity to the settings and the link.
    EXPECT_EQ(storedInt("Comm", "Port"), 4);
    EXPECT_EQ(storedInt("Comm", "Kv500Baud"), 4800);
    EXPECT_EQ(stored("Comm", "Kv500Parity"), "n");
    EXPECT_EQ(form->lblInstComm->text(), "Inst: Com4");
    EXPECT_TRUE(inst.IsOpen());
    EXPECT_EQ(inst.Port(), 4);
    EXPECT_EQ(inst.Baud(), 4800u);
    EXPECT_EQ(inst.Parity(), 'n');
    EXPECT_EQ(inst.Wlen(), 8);

    // The probe stood at its menu: "G" goes out when the 1.1 s timer fires.
    ASSERT_EQ(wake.pending.size(), 1u);
    EXPECT_EQ(wake.pending[0].first, 1100);
    probe.clearReceived();
    ASSERT_NE(probe.state(), "passive");
    wake.pending[0].second();
    EXPECT_TRUE(probe.waitReceived([](const std::string& r) { return r == "G"; }, kvtest::kPatienceMs)) << probe.received();
    EXPECT_TRUE(probe.waitState("passive", kvtest::kPatienceMs)) << probe.state();
}

// A probe asleep at 9600 7E1, whose wake-up answer reaches the port in two
// parts, is found at the first speed: the 8N1 try goes on at 7E1 and OK keeps
// that line.
TEST_F(DetectGui, DetectButtonFindsASleepingProbeAt7E1)
{
    kvsim::Simulator probe;
    probe.start("kv500", kvsim::Setup{kvsim::Transport::Pty, "9600 7E1", {{"gap", "1"}}});
    probe.mapTo(4);
    kvsim::FastClockScope clock(2);
    open();
    std::vector<std::string> rows;
    whenReady([&] {
        if (!dlgAutoBaud || !dlgAutoBaud->isVisible() || dlgAutoBaud->logic.Elements.empty())
            return false;
        rows = dlgAutoBaud->lbProbes->rows();
        if (detectionFinished()) {
            dlgAutoBaud->OKBtn->click();
            return true;
        }
        // On at another speed, the probe was not found at 9600: the other
        // speeds need not run.
        const std::string speed = rows.empty() ? "" : rows[0].substr(5, rows[0].find(';', 5) - 5);
        if (!speed.empty() && speed != "9600") {
            dlgAutoBaud->CancelBtn->click();
            return true;
        }
        return false;
    });
    QTest::mouseClick(form->btnPhone, Qt::LeftButton);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], "Com4;9600;e;off;off;KV500;Instr;" + probe.device());
    EXPECT_EQ(storedInt("Comm", "Port"), 4);
    EXPECT_EQ(stored("Comm", "Kv500Parity"), "e");
    TQrObjComm& inst = form->core.InstComm;
    EXPECT_TRUE(inst.IsOpen());
    EXPECT_EQ(inst.Port(), 4);
    EXPECT_EQ(inst.Baud(), 9600u);
    EXPECT_EQ(inst.Parity(), 'e');
    EXPECT_EQ(inst.Wlen(), 7);
}

TEST_F(DetectGui, SetupButtonReopensTheLinkOnTheChosenPort)
{
    kvsim::Simulator logger;
    logger.start("rta370", kvsim::Setup{kvsim::Transport::Pty, "9600 7E1", {}});
    logger.mapTo(6);
    open();
    TQrObjComm& inst = form->core.InstComm;
    EXPECT_FALSE(inst.IsOpen());

    // The port list shows what each number stands for.
    whenReady([&] {
        if (!CommParamDlg->isVisible())
            return false;
        QComboBox* ports = CommParamDlg->cbInstPort;
        const int com6 = ports->findText("Com6");
        EXPECT_GE(com6, 0);
        ports->setCurrentIndex(com6);
        EXPECT_EQ(CommParamDlg->lblInstDevice->toolTip().toStdString(), logger.device());
        CommParamDlg->cbInstrSpeed->setCurrentIndex(CommParamDlg->cbInstrSpeed->findText("9600"));
        CommParamDlg->chkInstParity->setChecked(true);
        CommParamDlg->OKBtn->click();
        return true;
    });
    QTest::mouseClick(form->btnCommSetup, Qt::LeftButton);
    EXPECT_EQ(storedInt("Comm", "Port"), 6);
    EXPECT_EQ(stored("Comm", "Kv500Parity"), "e");
    EXPECT_EQ(form->lblInstComm->text(), "Inst: Com6");
    EXPECT_TRUE(inst.IsOpen());
    EXPECT_EQ(inst.Port(), 6);
    EXPECT_EQ(inst.Wlen(), 7);
    kvsim::HostState h;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (h = logger.host()).connected; }, kvtest::kPatienceMs));
    EXPECT_EQ(h.baud, 9600);
    EXPECT_EQ(h.bits, 7);

    // Cancel keeps everything as it was.
    whenReady([&] {
        if (!CommParamDlg->isVisible())
            return false;
        CommParamDlg->cbInstPort->setCurrentIndex(0);
        CommParamDlg->CancelBtn->click();
        return true;
    });
    QTest::mouseClick(form->btnCommSetup, Qt::LeftButton);
    EXPECT_EQ(storedInt("Comm", "Port"), 6);
    EXPECT_EQ(inst.Port(), 6);
    EXPECT_TRUE(inst.IsOpen());
}

TEST_F(DetectGui, AConfiguredPortThatIsMissingIsReportedWithItsReason)
{
    {
        platform::RegistryIniFile seed(kSettingsRoot);
        seed.WriteInteger("Comm", "Port", 7);
    }
    open();
    form->SetPage(2);  // the terminal, where the links are watched
    // The set-up dialog keeps the port, says it is not present, and OK tries it.
    whenReady([&] {
        if (!CommParamDlg->isVisible())
            return false;
        EXPECT_EQ(CommParamDlg->cbInstPort->currentText().toStdString(), "Com7");
        EXPECT_EQ(CommParamDlg->lblInstDevice->toolTip().toStdString(), kPortNotPresent);
        CommParamDlg->OKBtn->click();
        return true;
    });
    QTest::mouseClick(form->btnCommSetup, Qt::LeftButton);
    EXPECT_EQ(storedInt("Comm", "Port"), 7);
    // The status line names the port and why it did not open.
    std::string status;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !(status = form->statusText()).empty(); }, kvtest::kPatienceMs));
    EXPECT_EQ(status, "Cannot open COM7: no such port") << form->core.InstComm.LastFailure();
}

} // namespace
