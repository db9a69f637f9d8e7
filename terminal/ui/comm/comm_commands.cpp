#include "terminal/ui/comm/comm_commands.h"

#include <QTimer>

#include "terminal/ui/comm/comm_param_dlg.h"
#include "terminal/ui/core/comm/auto_baud.h"
#include "terminal/ui/core/comm/detection.h"
#include "terminal/ui/download/download_dlg.h"
#include "terminal/ui/main_window.h"

using namespace kvcomm;

namespace kvui {
namespace {

// The one-shot timers of the wake follow-up, on the main window's event loop;
// they go with the window.
class WakeTimers : public QObject, public OneShotTimers {
public:
    explicit WakeTimers(QObject* owner) : QObject(owner) {}
    ~WakeTimers() override
    {
        if (Detection().Timers == this)
            Detection().Timers = nullptr;
    }
    bool start(int ms, std::function<void()> fired) override
    {
        QTimer::singleShot(ms, this, std::move(fired));
        return true;
    }
};

} // namespace

void InstallCommCommands(TForm1& form)
{
    form.commands.commSetup = [&form] {
        if (!CommParamDlg)
            return false;
        if (CommParamDlg->ShowCommSetupOrDetect() != mrOk)
            return false;
        const TCommParamLogic& l = CommParamDlg->logic;
        form.core.CommSetupConfirmed(l.InstChanged, l.AuxChanged, l.SonarFormatIndex);
        if (DownloadDlg)
            DownloadDlg->Session().Sonar.SonarFormat = l.SonarFormatIndex;
        if (form.commands.gpsUdpListening)
            form.commands.gpsUdpListening(form.core.Settings.GpsUdpOn && form.mnuGPSPos->isChecked());
        return true;
    };
    form.commands.detectMode = [] { Detection().DetectMode = true; };

    // The wake follow-up after a detection finds the main window and its
    // instrument link as they are when it fires.
    TDetection& d = Detection();
    d.Timers = new WakeTimers(&form);
    d.MainWindow = [] { return static_cast<const void*>(Form1); };
    d.InstrumentLink = []() -> TQrObjComm* { return Form1 ? &Form1->core.InstComm : nullptr; };
}

} // namespace kvui
