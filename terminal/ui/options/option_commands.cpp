/*
 * Adds the menu items for the option dialogs and wires them, together with About, scaling and the
 * DB tool button, to the dialogs in this folder. Each handler checks that its dialog exists and
 * runs it modally. On accept it refreshes what depends on the dialog: selection statistics and
 * views after depth or oxygen unit, descriptors and column titles after turbidity, multigraph axes
 * after scaling. The function dereferences the form's menus, so they must exist first. Each call
 * adds a further set of items and connections.
 */
#include "terminal/ui/options/option_commands.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>

#include "terminal/data/globals.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/ui/graphs/multigraph.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/options/about_box.h"
#include "terminal/ui/options/color_dlg.h"
#include "terminal/ui/options/debug_dlg.h"
#include "terminal/ui/options/depth_type_dlg.h"
#include "terminal/ui/options/min_depth_dlg.h"
#include "terminal/ui/options/ox_unit_dlg.h"
#include "terminal/ui/options/scale_dlg.h"
#include "terminal/ui/options/turb_unit_dlg.h"

using namespace kvdata;

namespace kvui {

namespace {

// Statistics are recomputed only when records are loaded and the selection is valid; the views are
// refreshed either way.
void statsAndRefresh(TForm1& f)
{
    if (RecordsLoaded && SelectionValid)
        ComputeSelectionStats();
    f.RefreshViews();
}

// The object name lets the action be found by name later.
QAction* item(QMenu* menu, const char* name, const char* caption)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    return a;
}

} // namespace

void InstallOptionCommands(TForm1& form)
{
    TForm1* f = &form;
    form.mnuDisplay->addSeparator();
    QAction* depth = item(form.mnuDisplay, "mnuShowDepth", "Depth calculation...");
    QAction* ox = item(form.mnuDisplay, "Selectoxygenunit1", "Select oxygen unit");
    QAction* turb = item(form.mnuDisplay, "Selectturbidityunit1", "Select turbidity unit");
    QAction* colours = item(form.mnuDisplay, "Graphsettings1", "&Graph color settings...");
    QAction* popColours = item(form.PopupMenu1, "Graphsettings2", "&Graph color settings...");
    QAction* minDepth = item(form.mnuUtil, "Setminimumdepthmask1", "Set minimum depth mask");

    QObject::connect(depth, &QAction::triggered, f, [f] {
        if (dlgDepthType && dlgDepthType->exec() == QDialog::Accepted)
            statsAndRefresh(*f);
    });
    QObject::connect(ox, &QAction::triggered, f, [f] {
        if (dlgOxUnit && dlgOxUnit->exec() == QDialog::Accepted)
            statsAndRefresh(*f);
    });
    QObject::connect(turb, &QAction::triggered, f, [f] {
        if (!dlgTurbUnit || dlgTurbUnit->exec() != QDialog::Accepted)
            return;
        // The generic turbidity descriptor is overwritten with the NTU or FTU one, chosen by
        // TurbidityUnitNTU. It is done before the descriptors and column titles are rebuilt, so
        // they pick up the new unit.
        ParamDescriptors[piTurbidity] = ParamDescriptors[TurbidityUnitNTU ? piTurbidityNTU : piTurbidityFTU];
        SetupParamDescriptors();
        BuildColumnTitles();
        f->RefreshViews();
    });
    // The pop-up offers the colours on the graph pages.
    QObject::connect(form.PopupMenu1, &QMenu::aboutToShow, f,
                     [f, popColours] { popColours->setVisible(f->Page() == 1 && f->Notebook2->currentIndex() != 0); });
    // The item stays hidden until aboutToShow decides. Its condition matches the one under which
    // ApplyGraphColors paints the legend colour.
    popColours->setVisible(false);
    for (QAction* a : {colours, popColours})
        QObject::connect(a, &QAction::triggered, f, [f] { GraphColorsCommand(*f); });
    // The multigraph reaches the same colour command through this hook.
    MultigraphColorHook = [f] { GraphColorsCommand(*f); };
    QObject::connect(minDepth, &QAction::triggered, f, [] {
        if (dlgSetMinDepthMask)
            dlgSetMinDepthMask->exec();
    });
    QObject::connect(form.mnuAbout, &QAction::triggered, f, [f] {
        if (!AboutBoxOrl)
            return;
        // The name is set again each time, so the box shows the current ProgramTitle rather than
        // the one from when it was built.
        AboutBoxOrl->ProductName->setText(QString::fromStdString(f->ProgramTitle));
        AboutBoxOrl->exec();
    });
    form.mnuSetscaling->setEnabled(true);
    QObject::connect(form.mnuSetscaling, &QAction::triggered, f, [f] {
        if (!ScaleDialog || ScaleDialog->exec() != QDialog::Accepted)
            return;
        // An open multigraph applies the new axis scaling before the views are refreshed.
        if (MultigraphInstance)
            MultigraphInstance->ApplyAxisScaling();
        f->RefreshViews();
    });
    form.sbtnDB->setEnabled(true);
    QObject::connect(form.sbtnDB, &QToolButton::clicked, f, [f] { ShowDebugWindow(*f); });
}

} // namespace kvui
