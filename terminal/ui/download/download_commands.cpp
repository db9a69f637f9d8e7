#include "terminal/ui/download/download_commands.h"

#include <QApplication>
#include <QTimer>

#include <filesystem>
#include <memory>

#include "platform/lines.h"
#include "platform/prompt.h"
#include "terminal/comm/disk_refresh_guard.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/ui/core/receive_state.h"
#include "terminal/ui/core/download/download_command.h"
#include "terminal/ui/download/date_line_dlg.h"
#include "terminal/ui/download/download_dlg.h"
#include "terminal/ui/download/err_list_dlg.h"
#include "terminal/ui/download/opt_prm_dlg.h"
#include "terminal/ui/core/import/text_import.h"
#include "terminal/ui/core/views/select_logic.h"
#include "terminal/ui/download/ref_line_dlg.h"
#include "terminal/ui/graphs/multigraph.h"
#include "terminal/ui/main_terminal.h"
#include "terminal/ui/main_window.h"

#include <QToolButton>

using namespace kvdata;
using namespace kvcomm;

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

// The main window's terminal as the session's wake-up reads it.
std::unique_ptr<MainWindowTerminal> wakeTerminal;

void connectHost(TForm1& form, TDownloadSession& s)
{
    s.SetLink(&form.core.InstComm);
    wakeTerminal = std::make_unique<MainWindowTerminal>(form);
    s.SetTerminal(wakeTerminal.get());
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
    h.TerminalLine = [&form](const std::string& line) { form.AddTerminalLine(line); };
    h.StartCapture = [&form](const std::string& path, const std::string& head) {
        if (!form.core.StartCapture(path))
            return false;
        std::string why;
        if (!form.core.Capture.write(head, &why)) {
            platform::showError(why);
            return false;
        }
        return true;
    };
}

std::vector<std::string> terminalTail(const TForm1& form) { return platform::splitLines(form.GetTerminalTail(15)); }

TTextImportPeers importPeers(TForm1& form, TDownloadSession& s)
{
    TTextImportPeers p;
    p.Session = &s;
    p.ReceiveTimerRunning = [&form] { return form.Timer1 && form.Timer1->isActive(); };
    p.StopReceiveTimer = [&form] {
        if (form.Timer1)
            form.Timer1->stop();
    };
    p.StartReceiveTimer = [&form] {
        if (form.Timer1)
            form.Timer1->start();
    };
    p.CloseSeriesFile = [&form] {
        if (form.commands.closeSeriesFile)
            form.commands.closeSeriesFile();
    };
    p.ShowDialog = [] {
        if (DownloadDlg)
            DownloadDlg->show();
    };
    p.HideDialog = [] {
        if (DownloadDlg.Visible())
            DownloadDlg->accept();
    };
    p.Pump = [] { QApplication::processEvents(); };
    return p;
}

// The selection dialog confirmed as if OK were clicked.
void confirmFirstSeries()
{
    TSelectDlg logic;
    if (logic.Show())
        logic.Ok();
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
    // The session is the dialog's logic; its controls are built when it is first shown.
    TDownloadDlg* dlg = DownloadDlg.Form();
    TDownloadSession& s = dlg->Session();
    connectHost(form, s);
    connectSonar(form, s);
    // The dialog's multigraph button (shown in log mode): the records read so far, then live.
    dlg->WhenBuilt([&form, &s, dlg] {
        QObject::connect(dlg->sbtnMgraph, &QToolButton::clicked, dlg,
                         [&form, &s, dlg] { ShowDownloadMultigraph(form, dlg, s.RecordIndex); });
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
        p.ShowDialog = [&form] {
            if (SaveDialog.InitialDir.empty())
                SaveDialog.InitialDir = form.core.DataFolder;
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
        p.DownloadLx350 = [&form, &s] {
            TLx350Naming naming;
            naming.Parts = form.core.Settings.Lx350NameParts;
            naming.Folder = form.core.Settings.Lx350FilePath;
            return s.DownloadLx350(terminalTail(form), naming);
        };
        s.DataFolder = form.core.DataFolder;
        RunDownloadCommand(p, sender == form.btnLogReadout);
    };

    // File > Import: the text import, then the user confirms a selection.
    form.commands.builtInImport = [&form, &s](const std::string& file) {
        s.SaveFileName = std::filesystem::path(file).stem().string();
        if (SaveDialog.InitialDir.empty())
            SaveDialog.InitialDir = form.core.DataFolder;
        // A file that held nothing leaves the open set, and no selection to make.
        const TImportResult result = ImportTextFile(importPeers(form, s), file);
        if (result != TImportResult::NoData && MeasCount > 0 && RecordsLoaded && form.commands.selectDialog)
            form.commands.selectDialog(true);
    };
    // The remote read-out page: a station's file, imported without questions.
    form.commands.importStationPath = [&form, &s](const std::string& path) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec))
            return;
        const std::string openSet = MeasFileBase;
        MeasFileBase = StripFileExt(path);
        s.Silent = true;
        const TImportResult result = ImportTextFile(importPeers(form, s), path);
        s.Silent = false;
        if (result == TImportResult::NoData) {
            MeasFileBase = openSet;  // the open set stays as it was shown
            return;
        }
        form.ListTopRow = -1;
        SelSeries = 1;
        if (MeasCount > 0 && RecordsLoaded)
            confirmFirstSeries();
        form.SeriesLoaded();
        form.RefreshViews();
    };
    form.commands.importStationFile = [&form](const std::string& folder, const std::string& prefix,
                                              const std::string& ext, const std::string& kind) {
        platform::FileChoice c;
        c.kind = platform::FileChoice::Kind::Open;
        c.title = "Open " + kind + " file";
        c.initialDir = folder;
        c.filter = kind + " Files (*" + ext + ")|" + prefix + "*" + ext;
        const auto chosen = platform::prompt().chooseFile(c);
        if (!chosen) {
            form.SeriesLoaded();
            form.RefreshViews();
            return;
        }
        std::string file = *chosen;
        if (std::filesystem::path(file).extension().empty())
            file += ext.empty() || ext[0] == '.' ? ext : "." + ext;
        form.commands.importStationPath(file);
    };
}

} // namespace kvui
