#include "terminal/ui/download/download_commands.h"

#include "terminal/comm/disk_refresh_guard.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/ui/core/receive_state.h"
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

// One record of a live read-out to the sonar output, while it is on and the
// set has sound velocity.
void sonarRecord(TSonarOutput& sonar, int32_t index, const std::string& line)
{
    if (!SonarLiveOn || !HasSoundVel || index < 0 || index >= MaxMeasCount || !RecBlocks[index / MeasBlockSize])
        return;
    // The store is still being filled (MeasCount is set at the end), so the
    // depth comes from the record itself.
    const TMeasRecord& r = MeasRec(index);
    std::string text;
    sonar.SendSonarLine(line, text, r.Sal, r.Cond, r.Temp, SeriesDepth(r.Press, r.Temp, r.Sal), r.SoundVel);
}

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
    // Each record of a live read-out: the multigraph, then the sonar output.
    h.LiveRecord = [&s](int32_t recordIndex, const std::string& line) {
        FeedDownloadMultigraph(recordIndex);
        sonarRecord(s.Sonar, recordIndex, line);
    };
}

// The live sonar output: the links, the ids of the communication settings,
// the line format kept in the settings, and the feed of live terminal lines
// (records of a log read-out come through the session's LiveRecord).
void connectSonar(TForm1& form, TDownloadSession& s)
{
    TSonarOutput& sonar = s.Sonar;
    sonar.InstComm = &form.core.InstComm;
    sonar.AuxComm = &form.core.AuxComm;
    sonar.Context = [&form] {
        TSonarLineContext c;
        c.SourceID = form.core.Settings.SonarSourceID;
        c.DestID = form.core.Settings.SonarDestID;
        return c;
    };
    if (form.core.SettingsStore) {
        const int format = form.core.SettingsStore->ReadInteger("Settings", "SonarLineFormat", 0);
        if (format >= 0 && format < SonarFormatCount)
            form.core.SonarLineFormat = format;
    }
    sonar.SonarFormat = form.core.SonarLineFormat;

    ReceiveNeighbours& n = form.core.Neighbours;
    n.sonarLineFormat = [&sonar] { return sonar.SonarFormat; };
    n.sonarFromTerminalLine = [&sonar](const std::string& line) { sonar.SonarFromTerminalLine(line); };
}

} // namespace

void InstallDownloadCommands(TForm1& form)
{
    if (!DownloadDlg)
        return;
    TDownloadSession& s = DownloadDlg->Session();
    connectHost(form, s);
    connectSonar(form, s);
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
