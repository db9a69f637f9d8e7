#include "terminal/ui/download/download_commands.h"

#include "terminal/comm/disk_refresh_guard.h"
#include "terminal/ui/calib/cal_raw_dlg.h"
#include "terminal/ui/core/download/download_command.h"
#include "terminal/ui/download/date_line_dlg.h"
#include "terminal/ui/download/download_dlg.h"
#include "terminal/ui/download/err_list_dlg.h"
#include "terminal/ui/download/opt_prm_dlg.h"
#include "terminal/ui/download/ref_line_dlg.h"
#include "terminal/ui/graphs/multigraph.h"
#include "terminal/ui/main_window.h"

#include <QToolButton>

namespace kvui {

namespace {

void connectHost(TForm1& form, TDownloadSession& s)
{
    s.SetLink(&form.core.InstComm);
    TDownloadHost& h = s.Host;
    h.RefLineDialog = [](const std::string& line, int32_t measNo, TRefLineAnswer& answer) {
        if (!RefLineDlg)
            return false;
        answer = RefLineDlg->Ask(line, measNo);
        return true;
    };
    h.DateLineDialog = [](const std::string& line, int32_t measNo, TDateLineAnswer& answer) {
        if (!DateLineDlg)
            return false;
        answer = DateLineDlg->Ask(line, measNo);
        return true;
    };
    h.ShowErrorList = [] {
        if (ErrListDlg)
            ErrListDlg->Execute();
    };
    h.ShowOptionalChannels = [] {
        if (OptPrmDlg)
            OptPrmDlg->exec();
    };
    h.WakeToMenu = [](int attempts, bool enterMenu) {
        return CalRawDlg && CalRawDlg->Logic().Dialogue.WakeToMenu(attempts, enterMenu);
    };
    h.AbortWake = [] {
        if (CalRawDlg)
            CalRawDlg->Logic().Dialogue.AbortInstSerial = true;
    };
    h.CloseCaptureFile = [&form] {
        if (!form.core.Capture.active())
            return false;
        form.core.StopCapture();
        return true;
    };
    h.CountDumpLine = [&form] { form.core.CountDumpLine(); };
    h.GpsPanel = [&form]() -> std::optional<TGpsPanel> {
        TGpsPanel p;
        p.LatDeg = form.EditLatDeg->text().toStdString();
        p.LatMin = form.EditLatMin->text().toStdString();
        p.LatNS = form.EditLatNS->text().toStdString();
        p.LonDeg = form.EditLongDeg->text().toStdString();
        p.LonMin = form.EditLongMin->text().toStdString();
        p.LonEW = form.EditLongEW->text().toStdString();
        p.SaveGps = form.cbSaveGPS->isChecked();
        return p;
    };
    h.SeriesLoaded = [&form] { form.SeriesLoaded(); };
    h.LiveRecord = [](int32_t recordIndex, const std::string&) { FeedDownloadMultigraph(recordIndex); };
}

} // namespace

void InstallDownloadCommands(TForm1& form)
{
    if (!DownloadDlg)
        return;
    TDownloadSession& s = DownloadDlg->Session();
    connectHost(form, s);
    // The dialog's multigraph button (shown in log mode): the records read so far, then live.
    QObject::connect(DownloadDlg->sbtnMgraph, &QToolButton::clicked, DownloadDlg, [&form, &s] {
        ShowDownloadMultigraph(form, DownloadDlg, s.RecordIndex);
    });
    SetGuardPeers(&form.core.InstComm, &s);

    ReceiveNeighbours& n = form.core.Neighbours;
    n.downloadReceiving = [&s] { return s.Reading; };
    n.downloadReady = [&s] { return s.Idle; };
    n.downloadChar = [&s](unsigned char c) { s.ReceiveChar(static_cast<char>(c)); };
    n.downloadLogMode = [&s] { return s.LogMode; };

    form.commands.download = [&form, &s](QObject* sender) {
        TDownloadCommandPeers p;
        p.InstComm = &form.core.InstComm;
        p.Session = &s;
        p.ShowDialog = [&form, &s] {
            if (s.SaveInitialDir.empty())
                s.SaveInitialDir = form.core.DataFolder;
            const int result = DownloadDlg ? DownloadDlg->Execute() : mrCancel;
            EndDownloadMultigraph();
            return result;
        };
        p.CloseMultigraph = [] { CloseMultigraphWindow(); };
        p.SeriesLoaded = [&form] { form.SeriesLoaded(); };
        p.RefreshViews = [&form] {
            form.ListTopRow = -1;
            form.RefreshViews();
        };
        RunDownloadCommand(p, sender == form.btnLogReadout);
    };
}

} // namespace kvui
