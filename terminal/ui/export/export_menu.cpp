/*
 * Connects the export and utility menu items of the main window to their commands. Each command
 * fills a host structure with callbacks and values (dialogs to show, a setting to write, ports,
 * cursor changes) and passes it to its export function, so that code reaches the windows only
 * through those callbacks. item looks an action up by object name and appends a new one only when
 * none exists. InstallExportMenus also puts the saved sonar block format back into the output
 * dialog's logic, and gives the iso-line dialog its file chooser and selection callbacks.
 */
#include "terminal/ui/export/export_menu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include "platform/prompt.h"
#include "terminal/data/globals.h"
#include "terminal/data/selection.h"
#include "terminal/data/settings_keys.h"
#include "terminal/export/bathy_export.h"
#include "terminal/export/bulk_levels.h"
#include "terminal/export/std_table_export.h"
#include "terminal/export/sv_profile_export.h"
#include "terminal/export/tide_export.h"
#include "terminal/ui/export/ask_observer_dlg.h"
#include "terminal/ui/export/asvp_dlg.h"
#include "terminal/ui/export/file_comm_dlg.h"
#include "terminal/ui/export/surfer_dlg.h"
#include "terminal/ui/export/surfer_sel_dlg.h"
#include "terminal/ui/export/tide_export_dlg.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/views/export_dlg.h"

using namespace kvdata;

namespace kvui {

namespace {

// The menu item of that name, added to `menu` when the menus lack it.
QAction* item(TForm1& form, QMenu* menu, const char* name, const char* caption)
{
    // findChild searches the whole form, so an action that already exists is reused where it is,
    // even when it sits in another menu.
    if (auto* existing = form.findChild<QAction*>(name))
        return existing;
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(name);
    return a;
}

void sonarFile(TForm1& f)
{
    // Without the output dialog the sonar export does not run.
    if (!FileCommDlg)
        return;
    TSonarProfileHost h;
    h.Dialog = &FileCommDlg->logic;
    // The callback ignores its argument and runs the global dialog, whose logic is the one Dialog
    // points to.
    h.ShowOutputDialog = [](TFileCommDlgLogic&) { return FileCommDlg->Execute(); };
    // When the ASVP dialog does not exist the callback returns false.
    h.ShowAsvpDialog = [](TdlgASVPLogic& a) { return dlgASVP && dlgASVP->Execute(a); };
    // The chosen block format is saved only when a settings store exists.
    h.StoreBlockFormat = [&f](int v) {
        if (f.core.SettingsStore)
            Write(*f.core.SettingsStore, settings::SettingsSonarBlockFormat, v);
    };
    h.InstComm = &f.core.InstComm;
    h.AuxComm = &f.core.AuxComm;
    h.AuxPortEnabled = f.core.AuxAvailable;
    // 0 when the neighbouring window supplies no line format callback.
    h.CurrentLineFormat = f.core.Neighbours.sonarLineFormat ? f.core.Neighbours.sonarLineFormat() : 0;
    h.KvHeading = f.core.Settings.KvHeading;
    h.AveragesShown = f.PaintBoxAvg && f.PaintBoxAvg->isVisible();
    h.LineContext.SourceID = f.core.Settings.SonarSourceID;
    h.LineContext.DestID = f.core.Settings.SonarDestID;
    ExportSonarProfile(h);
}

// The measurement selection dialog of the main window; until it is there,
// the whole first series is taken.
bool selectMeasurements(TForm1& f, bool cancelHidden)
{
    // The main window's own selection dialog is used when one is registered.
    if (f.commands.selectDialog)
        return f.commands.selectDialog(cancelHidden);
    // Otherwise series 1 becomes both the selected and the current series, and it is loaded with
    // the saved zero-depth mask setting.
    SelSeries = CurSeries = 1;
    NySerie(ReadMask0Depth());
    return true;
}

// A standard table: its options (the position and cast boxes out of view),
// then the export.
void stdTable(int kind)
{
    // Nothing happens before records are loaded or when the export dialog does not exist.
    if (!RecordsLoaded || !ExportDlg)
        return;
    ExportDlg->logic.PrepareForTables();
    // The table is written only on OK, with the choices the dialog's logic holds.
    if (ExportDlg->Execute("Export data"))
        ExportStdTable(kind, ExportDlg->logic.Choices());
}

} // namespace

void InstallExportMenus(TForm1& form)
{
    TForm1* f = &form;
    const std::pair<const char*, const char*> tables[] = {{"mnuExStdDepth", "Standard &depths"},
                                                          {"mnuExStdTemp", "Standard &temperatures"},
                                                          {"mnuExStdDepthSect", "Standard Depth &Sectioned"}};
    // Index i pairs each table item with its table kind.
    const int kinds[] = {stkStdDepths, stkStdTemps, stkDepthSections};
    for (int i = 0; i < 3; ++i)
        QObject::connect(item(form, form.mnuExport, tables[i].first, tables[i].second), &QAction::triggered, &form,
                         [kind = kinds[i]] { stdTable(kind); });
    // Done once at install, so the output dialog opens with the stored format before any sonar
    // export.
    if (FileCommDlg && form.core.SettingsStore)
        FileCommDlg.Form()->logic.RestoreFormat(Read(*form.core.SettingsStore, settings::SettingsSonarBlockFormat));

    QObject::connect(item(form, form.mnuExport, "mnuExDCTfile", "S&onar file"), &QAction::triggered, &form,
                     [f] { sonarFile(*f); });

    QAction* bathy = item(form, form.mnuExport, "mnuExLybinBathy", "L&ybin file (Bathy data.xml)");
    bathy->setVisible(true);
    QObject::connect(bathy, &QAction::triggered, &form, [] {
        TBathyHost h;
        h.ShowObserverDialog = [](TAskObserverDlgLogic& d) { return AskObserverDlg && AskObserverDlg->Execute(d); };
        ExportLybinBathy(h);
    });

    QObject::connect(item(form, form.mnuExport, "mnuTidedata1", "Tide data"), &QAction::triggered, &form, [] {
        TTideHost h;
        h.ShowPositionDialog = [](TTideExportDlgLogic& d) { return TideExportDlg && TideExportDlg->Execute(d); };
        ExportTideData(h);
    });

    QAction* bulk = item(form, form.mnuUtil, "mnuBulkExport", "Bulk export");
    // The bulk item stays connected but hidden from the menu.
    bulk->setVisible(false);
    QObject::connect(bulk, &QAction::triggered, &form, [f] {
        TBulkExportHost h;
        h.ShowListPage = [f] { f->SetPage(3); };
        // Qt keeps override cursors on a stack, so every Busy(true) must be followed by exactly
        // one Busy(false).
        h.Busy = [](bool on) {
            if (on)
                QApplication::setOverrideCursor(Qt::WaitCursor);
            else
                QApplication::restoreOverrideCursor();
        };
        h.CloseSeriesFile = [f] {
            if (f->commands.closeSeriesFile)
                f->commands.closeSeriesFile();
        };
        BulkExportCommand(h);
    });

    // The iso-line dialog's callbacks are installed only when that form exists.
    if (TSurferDlg* surfer = SurferDlg.Form()) {
        surfer->host.ChooseSetFile = [](const std::string& start) {
            platform::FileChoice c;
            c.kind = platform::FileChoice::Kind::Open;
            c.title = "Open";
            c.filter = "Measurement Files (*.KV5)|*.KV5";
            c.fileName = start;
            return platform::prompt().chooseFile(c);
        };
        // The main window is captured by pointer, so the callback depends on the form outliving
        // the dialog.
        surfer->host.ShowSelectDialog = [f](bool cancelHidden) { return selectMeasurements(*f, cancelHidden); };
    }
    QObject::connect(item(form, form.mnuUtil, "mnuSurfer", "&Iso-line data for SURFER..."), &QAction::triggered,
                     &form, [f] {
                         if (SurferDlg)
                             SurferDlg->Execute();
                         // The views are refreshed after the item runs whether the dialog was
                         // shown, accepted or cancelled.
                         f->RefreshViews();
                     });
    form.mnuUtil->menuAction()->setVisible(true);
}

} // namespace kvui
