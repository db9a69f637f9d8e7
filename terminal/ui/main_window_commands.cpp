// The main window's commands that work on the open set and its display
// options: the recalculations of the Util menu, the optional channels' names,
// the calculated density; and the order the Display and Util menus show their
// items in once every part of the program has added its own.
#include <QAction>
#include <QMenu>

#include <map>
#include <string>
#include <vector>

#include "terminal/data/sensor_mask.h"
#include "terminal/ui/core/commands/main_commands.h"
#include "terminal/ui/download/opt_prm_dlg.h"
#include "terminal/ui/main_window.h"

namespace kvui {

namespace {

TSetChangedViews setViews(TForm1& f)
{
    TSetChangedViews v;
    v.seriesLoaded = [&f] { f.SeriesLoaded(); };
    v.refresh = [&f] { f.RefreshViews(); };
    v.updateMenus = [&f] { f.UpdateMenus(); };
    return v;
}

// Separates the groups of a menu's order.
constexpr const char* kGroup = "-";

// Puts the named items of `menu` in `order` (kGroup between groups); items
// not named keep their order after them. Separators of the menu's own are
// replaced by the groups' ones.
void arrange(QMenu* menu, const std::vector<const char*>& order)
{
    const QList<QAction*> before = menu->actions();
    std::map<QString, QAction*> named;
    for (QAction* a : before)
        if (!a->isSeparator() && !a->objectName().isEmpty())
            named.emplace(a->objectName(), a);
    QList<QAction*> after;
    bool groupDue = false;
    for (const char* name : order) {
        if (std::string(name) == kGroup) {
            groupDue = !after.isEmpty();
            continue;
        }
        const auto it = named.find(QString::fromUtf8(name));
        if (it == named.end())
            continue;
        if (groupDue) {
            after.push_back(nullptr);
            groupDue = false;
        }
        after.push_back(it->second);
        named.erase(it);
    }
    for (QAction* a : before)
        if (!a->isSeparator() && !after.contains(a))
            after.push_back(a);
    for (QAction* a : before) {
        menu->removeAction(a);
        if (a->isSeparator() && a->parent() == menu)
            a->deleteLater();
    }
    for (QAction* a : after) {
        if (a)
            menu->addAction(a);
        else
            menu->addSeparator();
    }
}

} // namespace

void TForm1::connectCommands()
{
    connect(mnuCalcdensity, &QAction::triggered, this, [this] { mnuCalcdensityClick(); });
    connect(mnuComputeSoundV, &QAction::triggered, this, [this] { mnuComputeSoundVClick(); });
    connect(mnuConvertconductivitytosalinity, &QAction::triggered, this,
            [this] { mnuConvertconductivitytosalinityClick(); });
    connect(mnuSetHeadingOpt, &QAction::triggered, this, [this] { mnuSetHeadingOptClick(); });
}

void TForm1::mnuCalcdensityClick() { CalcDensityCommand(mnuCalcdensity->isChecked(), setViews(*this)); }

void TForm1::mnuComputeSoundVClick()
{
    ComputeSoundVelocityCommand(setViews(*this), [this](bool on) { mnuComputeSoundV->setEnabled(on); });
}

void TForm1::mnuConvertconductivitytosalinityClick()
{
    ConvertConductivityCommand(setViews(*this),
                               [this](bool on) { mnuConvertconductivitytosalinity->setEnabled(on); });
}

void TForm1::mnuSetHeadingOptClick()
{
    SetHeadingOptCommand(setViews(*this), [] { return OptPrmDlg && OptPrmDlg->exec() == QDialog::Accepted; });
}

void TForm1::ArrangeMenus()
{
    arrange(mnuDisplay, {"mnuGPSPos", "mnuDensity", "mnuCalcdensity", kGroup, "mnuOnlyselectedseries", "mnuAverage",
                         kGroup, "mnuShowDepth", "Selectoxygenunit1", "Selectturbidityunit1", kGroup,
                         "mnuAvgInStdDepthSect", "mnuShowDypSectSnitt", kGroup, "Graphsettings1",
                         "Exportfiledatetimeformat1"});
    arrange(mnuUtil, {"mnuSplitFile", "mnuComputeSoundV", "mnuConvertconductivitytosalinity", "mnuUpdatebar",
                      "mnuUpdatemeasurementposition", kGroup, "mnuChangeStdDepths", "mnuChangestandarddepthsections",
                      "mnuChangestandardtemperatures", kGroup, "mnuRecalculateCal", "mnuSurfer", "mnuCalRAW",
                      "Rinkooxygencalibration1", kGroup, "mnuSetHeadingOpt", "Editstartingtime1",
                      "Automaticreadouts1", "Adjustmeasurements1", "Setminimumdepthmask1",
                      "CORRECTWRONGSALINITYCONDUCTIVITYDATA1"});
}

} // namespace kvui
