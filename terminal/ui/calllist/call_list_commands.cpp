/*
 * Connects the call-list run to the main window once at start-up. It creates the modem commands
 * and the station-name dialog, the settings readers and writers, the run's host callbacks and the
 * Util menu entry. The settings closures capture the main window by reference, so they are emptied
 * when the window is destroyed. The call list is given the register dialog's station vector by
 * reference, so both dialogs work on the same stations. The menu entry runs the register dialog,
 * then the call list if a start button was pressed, and reopens the instrument link in either
 * case.
 */
#include "terminal/ui/calllist/call_list_commands.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <memory>

#include "platform/paths.h"
#include "terminal/data/settings_keys.h"
#include "terminal/ui/calllist/auto_readout_dlg.h"
#include "terminal/ui/calllist/call_list_dlg.h"
#include "terminal/ui/calllist/station_name_dlg.h"
#include "terminal/ui/core/comm/detection.h"
#include "terminal/ui/core/modem/modem_commands.h"
#include "terminal/ui/download/download_dlg.h"
#include "terminal/ui/main_window.h"

using namespace kvcomm;

namespace kvui {

namespace {
// Null until InstallCallListCommands has run; a second install replaces the earlier instance.
std::unique_ptr<TModemCommands> g_modem;
}

TModemCommands* ModemCommands() { return g_modem.get(); }

void InstallCallListCommands(TForm1& form)
{
    // The modem commands are created before any early return, so ModemCommands() is set even when
    // the call-list dialogs do not exist.
    g_modem = std::make_unique<TModemCommands>(form.core);
    if (!dlgStationName)
        dlgStationName = new TdlgStationName(&form);
    // If either dialog is missing, no settings, host callbacks, receive hooks or menu entry are
    // installed.
    if (!dlgCallList || !dlgAutoReadout)
        return;

    // With no settings store the result is the user data folder and the core's data folder.
    // Otherwise the read-out folder falls back to the DirectoryKv500 setting, and then to the data
    // folder.
    CallListSettings.read = [&form]() -> std::pair<std::string, std::string> {
        if (!form.core.SettingsStore)
            return {platform::userDataFolder(), form.core.DataFolder};
        namespace keys = kvdata::settings;
        const auto& st = *form.core.SettingsStore;
        return {Read(st, keys::AutoReadoutDatabase, platform::userDataFolder()),
                Read(st, keys::AutoReadoutFilesPath, Read(st, keys::DirectoryKv500, form.core.DataFolder))};
    };
    CallListSettings.writeDatabase = [&form](const std::string& folder) {
        if (form.core.SettingsStore)
            Write(*form.core.SettingsStore, kvdata::settings::AutoReadoutDatabase, folder);
    };
    CallListSettings.writeFilesPath = [&form](const std::string& folder) {
        if (form.core.SettingsStore)
            Write(*form.core.SettingsStore, kvdata::settings::AutoReadoutFilesPath, folder);
    };
    // The readers above refer to this window: a later window must not reach
    // them once it is gone.
    QObject::connect(&form, &QObject::destroyed, [] { CallListSettings = {}; });
    // The dialogs' logic only: their controls are built when they are shown.
    dlgAutoReadout.Form()->ReadSettings();

    // The call list holds a reference to the register dialog's Stations, so a run sees the
    // register's stations and SaveRegister writes back the same vector.
    dlgCallList.Form()->Attach(form.core, *g_modem, dlgAutoReadout.Form()->logic.Stations);
    TdlgCallListLogic& run = dlgCallList.Form()->logic();
    run.Host.StatusText = [&form](const std::string& s) { form.SetStatusText(s); };
    run.Host.SaveRegister = [] { dlgAutoReadout->logic.SaveStations(); };
    run.Host.InstrumentLabel = [&form](const std::string& text) {
        form.lblInstComm->setText(QString::fromStdString(text));
        form.lblInstComm->setToolTip(QString::fromStdString(text));
    };
    run.Host.InteractiveConnectionLeft = [&form] { form.btnPhone->setText("&End"); };
    run.Host.TerminalToEnd = [&form] { form.terminalChanged(true); };
    // Without the download dialog, the run's download callbacks stay unset.
    if (DownloadDlg) {
        TDownloadSession& s = DownloadDlg.Form()->Session();
        // Each read-out runs the download dialog silently and saves to a file. EndSeen is cleared
        // first, so the outcome reports only this read-out's end.
        run.Host.RunDownload = [&s](const std::string&) {
            s.Silent = true;
            s.SaveToFile = true;
            s.EndSeen = false;
            DownloadDlg->Execute();
            return TDownloadOutcome{s.EndSeen, s.NoData, s.ErrorsSeen, s.DateError, s.Saved};
        };
        // A download counts as reading only while its dialog is also visible.
        run.Host.DownloadReading = [&s] { return s.Reading && DownloadDlg.Visible(); };
        run.Host.SetDownloadReading = [&s](bool on) { s.Reading = on; };
        run.Host.DownloadEndSeen = [&s] { return s.EndSeen; };
        run.Host.CancelDownload = [] { DownloadDlg->CancelBtnClick(); };
    }

    ReceiveNeighbours& n = form.core.Neighbours;
    // The receive loop passes characters to the run only while the call list is shown.
    n.callListCalling = [] { return dlgCallList.Visible(); };
    n.callListChar = [](unsigned char c) { dlgCallList->logic().ReceiveChar(c); };
    // Detection treats the link as held by the call list only while the modem's connection is
    // open.
    CallListConnectionUp = [] { return g_modem && g_modem->ConnectionOpen; };

    auto* item = form.mnuUtil->addAction("Automatic readouts");
    item->setObjectName("Automaticreadouts1");
    QObject::connect(item, &QAction::triggered, &form, [&form] {
        const int result = dlgAutoReadout->exec();
        // A StartMode of 0 or more means a start button closed the register dialog.
        if (result == QDialog::Accepted && dlgAutoReadout->StartMode >= 0) {
            form.SpeedButtonInstrumentClick();
            dlgCallList->Execute();
        }
        // The instrument link is closed and reopened after the dialog, whether or not a run took
        // place.
        form.core.InstComm.Close();
        form.core.InstComm.Open();
    });
}

} // namespace kvui
