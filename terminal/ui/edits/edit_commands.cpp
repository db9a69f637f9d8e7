/*
 * Adds the edit commands to the main window's File and Util menus and runs each one. A command
 * prepares its dialog with FormShow, shows it modally and lets the result decide whether data is
 * recomputed; the views are refreshed afterwards. Erasing works on a file chosen from disk and
 * first drops the loaded set. The Util commands other than splitting refuse to run without a
 * loaded set. Each global dialog instance is tested before use.
 */
#include "terminal/ui/edits/edit_commands.h"

#include <QAction>
#include <QMenu>

#include "platform/prompt.h"
#include "terminal/data/edits/erase_values.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_obj.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/ui/edits/bar_press_dlg.h"
#include "terminal/ui/edits/delete_dlg.h"
#include "terminal/ui/edits/edit_ref_dlg.h"
#include "terminal/ui/edits/offset_dlg.h"
#include "terminal/ui/edits/pos_dlg.h"
#include "terminal/ui/edits/split_file_dlg.h"
#include "terminal/ui/main_window.h"

using namespace kvdata;

namespace kvui {

namespace {

QAction* item(QMenu* menu, const char* name, const char* caption)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    return a;
}

// The commands that work on the open set: "No file opened" without one.
bool needsOpenSet()
{
    if (RecordsLoaded)
        return true;
    platform::inform("No file opened");
    return false;
}

// Selection statistics are recomputed only while a set is loaded.
void stats()
{
    if (RecordsLoaded)
        ComputeSelectionStats();
}

} // namespace

void EraseMeasurements(TForm1& form)
{
    // The loaded set and its selection are marked invalid before anything is chosen, so even a
    // cancelled choice leaves no set open; each path then refreshes the views to show that.
    RecordsLoaded = false;
    SelectionValid = false;
    platform::FileChoice c;
    c.title = "Select file";
    c.filter = "Measurement Files (*.KV5)|*.KV5";
    c.defaultExt = "KV5";
    const auto chosen = platform::prompt().chooseFile(c);
    // A cancelled chooser gives an empty base, and the command goes on only if a .KV5 file of that
    // base exists in some letter case.
    const std::string base = chosen ? StripFileExt(*chosen) : std::string();
    if (base.empty() || FindFileCaseless(base + ".KV5").empty()) {
        form.RefreshViews();
        return;
    }
    std::string why;
    // The same why first carries PrepareEraseSet's reason and is then reused for EraseValues's.
    if (!PrepareEraseSet(base, &why)) {
        platform::showError(why);
        form.RefreshViews();
        return;
    }
    if (DeleteDlg) {
        DeleteDlg->FormShow();
        if (DeleteDlg->exec() == QDialog::Accepted) {
            const TEraseResult r = EraseValues(base, DeleteDlg->FirstNumber(), DeleteDlg->LastNumber(),
                                               DeleteDlg->Choice(), &why);
            // Only InvalidRange and Failed produce a message; any other result passes silently.
            if (r == TEraseResult::InvalidRange)
                platform::showError("Invalid data entered.");
            else if (r == TEraseResult::Failed)
                platform::showError("Could not write " + base + ".KV5\r" + why);
        }
    }
    form.RefreshViews();
}

void InstallEditCommands(TForm1& form)
{
    TForm1* f = &form;
    // The item is appended by item and then moved in front of the export submenu's action.
    QAction* erase = item(form.mnuFile, "mnuEraseMeasurements", "&Erase measurements...");
    // Beside the import items, before the export menu.
    form.mnuFile->insertAction(form.mnuExport->menuAction(), erase);
    QObject::connect(erase, &QAction::triggered, f, [f] { EraseMeasurements(*f); });

    QMenu* util = form.mnuUtil;
    // New Util items go in front of what was first in the menu, in the order they are added,
    // followed by a separator; with an empty menu first is null and everything is appended.
    QAction* first = util->actions().isEmpty() ? nullptr : util->actions().front();
    auto add = [&](const char* name, const char* caption) {
        QAction* a = new QAction(caption, util);
        a->setObjectName(name);
        util->insertAction(first, a);
        return a;
    };
    // Splitting works on files and does not need an open set.
    QObject::connect(add("mnuSplitFile", "&Split data file..."), &QAction::triggered, f, [f] {
        if (SplitFileDlg) {
            SplitFileDlg->FormShow();
            SplitFileDlg->exec();
        }
        f->RefreshViews();
    });
    QObject::connect(add("mnuUpdatebar", "&Update barometric pressure for Ox measurements..."), &QAction::triggered, f,
                     [f] {
                         // Compensate runs only after OK, but statistics are recomputed and views
                         // refreshed after either outcome.
                         if (!needsOpenSet() || !BarPressDlg)
                             return;
                         BarPressDlg->FormShow();
                         if (BarPressDlg->exec() == QDialog::Accepted)
                             OptStore().Compensate();
                         stats();
                         f->RefreshViews();
                     });
    QObject::connect(add("mnuUpdatemeasurementposition", "Update measurement &position..."), &QAction::triggered, f,
                     [f] {
                         if (!needsOpenSet() || !PosDlg)
                             return;
                         PosDlg->FormShow();
                         PosDlg->exec();
                         // Sensor flags and the series header are rebuilt whether the dialog was
                         // accepted or cancelled.
                         UpdateSensorFlags("");
                         f->ShowSeriesHeader();
                         f->RefreshViews();
                     });
    QObject::connect(add("Editstartingtime1", "Edit starting time"), &QAction::triggered, f, [f] {
        if (!needsOpenSet() || !EditRefDlg)
            return;
        EditRefDlg->FormShow();
        EditRefDlg->exec();
        f->RefreshViews();
    });
    QObject::connect(add("Adjustmeasurements1", "Adjust measurement values"), &QAction::triggered, f, [f] {
        if (!needsOpenSet() || !dlgOffset)
            return;
        // Each opening as a fresh form: an earlier "All measurements" or
        // auto adjust does not apply to this one's records.
        dlgOffset->FormCreate();
        dlgOffset->FormShow();
        if (dlgOffset->exec() == QDialog::Accepted)
            f->SeriesLoaded();
        f->RefreshViews();
    });
    util->insertSeparator(first);
    // The Util menu is made visible only once its items are in place.
    util->menuAction()->setVisible(true);
}

} // namespace kvui
