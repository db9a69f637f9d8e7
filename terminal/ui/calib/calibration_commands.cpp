/*
 * Adds three dialog commands to the main window's Util menu. Each command checks its FormVar when
 * triggered, so a command whose dialog was not created does nothing. The calibration logic's host
 * hooks are filled with lambdas that call into the main window, the multigraph window and the
 * download dialog. These lambdas capture the form by reference, so the main window must outlive
 * any call through them.
 */
#include "terminal/ui/calib/calibration_commands.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include "terminal/comm/download_session.h"
#include "terminal/ui/calib/cal_raw_dlg.h"
#include "terminal/ui/calib/cal_widgets.h"
#include "terminal/ui/calib/recalc_dlg.h"
#include "terminal/ui/calib/rinko_cal_dlg.h"
#include "terminal/ui/download/download_dlg.h"
#include "terminal/ui/graphs/multigraph.h"
#include "terminal/ui/main_window.h"

using namespace kvcomm;

namespace kvui {

namespace {

// What the calibration read-outs need of the main window and the download
// dialog.
void connectReadouts(TForm1& form, TCalHost& h)
{
    // The hook keeps the address of the main window's AuxComm. RefInstPort is read at each call,
    // so a port changed later is seen.
    h.AuxComm = &form.core.AuxComm;
    h.RefInstPort = [&form] { return static_cast<int>(form.core.RefInstPort); };
    h.CloseSeriesFile = [&form] {
        // closeSeriesFile is an optional std::function. Calling it while empty would throw, so it
        // is checked first.
        if (form.commands.closeSeriesFile)
            form.commands.closeSeriesFile();
    };
    h.SeriesLoaded = [&form] { form.SeriesLoaded(); };
    h.ShowList = [&form] { form.sbtnListClick(); };
    h.CloseMultigraph = [] {
        // MultigraphInstance is null while no multigraph window exists. Its series are cleared
        // before it closes.
        if (TdlgMchart* w = MultigraphInstance) {
            w->ClearSeries();
            w->close();
        }
    };
    h.Hourglass = [](bool on) {
        // Qt stacks override cursors, so every Hourglass(true) needs a matching Hourglass(false).
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    // Without the download dialog only CalibrationDownload stays unset; the hooks above are
    // already in place.
    if (!DownloadDlg)
        return;
    h.CalibrationDownload = [](bool autoSave) {
        TDownloadSession& s = DownloadDlg->Session();
        // The session runs silently, keeps unsaved data and saves to file only when autoSave is
        // set. The lines after Execute put back its ordinary settings.
        s.FileImport = false;
        s.Silent = true;
        s.SaveToFile = autoSave;
        s.KeepUnsaved = true;
        // Opened from the modal calibration dialog, the download dialog
        // belongs to it while it runs.
        const TOwnedWindow owned(DownloadDlg, CalRawDlg);
        // The dialog runs modally here. `owned` is destroyed when the lambda returns, after the
        // settings are restored, and then gives the dialog its old parent if it is hidden.
        const int result = DownloadDlg->Execute();
        // The dialog's normal state.
        s.Silent = false;
        s.KeepUnsaved = false;
        s.SaveToFile = true;
        return result;
    };
}

} // namespace

void InstallCalibrationCommands(TForm1& form)
{
    QAction* calRaw = form.mnuUtil->addAction("&Calibration from RAW data...");
    calRaw->setObjectName("mnuCalRAW");
    QObject::connect(calRaw, &QAction::triggered, &form, [] {
        if (CalRawDlg)
            CalRawDlg->exec();
    });
    QAction* recalc = form.mnuUtil->addAction("&Recalculate calibration coefficients...");
    recalc->setObjectName("mnuRecalculateCal");
    QObject::connect(recalc, &QAction::triggered, &form, [&form] {
        if (!ReCalcDlg)
            return;
        ReCalcDlg->exec();
        // The main window's views are refreshed whenever the recalculation dialog closes, whatever
        // its result.
        form.RefreshViews();
    });
    QAction* rinko = form.mnuUtil->addAction("Rinko oxygen calibration");
    rinko->setObjectName("Rinkooxygencalibration1");
    // Unlike the other two commands, this one is greyed out when its dialog does not exist.
    rinko->setEnabled(dlgRinkoCal != nullptr);
    QObject::connect(rinko, &QAction::triggered, &form, [] {
        if (dlgRinkoCal)
            dlgRinkoCal->exec();
    });
    // The read-out hooks are connected only when the calibration dialog was created.
    if (CalRawDlg)
        connectReadouts(form, CalRawDlg.Form()->Logic().Host);
    // The Util menu is made visible only once its commands are in place.
    form.mnuUtil->menuAction()->setVisible(true);
}

} // namespace kvui
