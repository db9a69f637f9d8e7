// The main window's commands on the open set and its display options, the
// terminal page's commands, and the order of the Display and Util menus. The
// set's commands: the recalculations of the Util menu, the optional channels'
// names, the calculated density. The terminal page's: import and convert,
// download, the communication set-up, saving the terminal's text, the link
// labels. The menus' order is put in place once every part of the program has
// added its own items.
#include <QAction>
#include <QApplication>
#include <QMenu>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/prompt.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/ui/core/commands/main_commands.h"
#include "terminal/ui/core/receive_state.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/download/opt_prm_dlg.h"
#include "terminal/ui/main_window.h"

using namespace kvcomm;

namespace kvui {

namespace {

// Each click handler here forwards its event to a command function defined elsewhere. For set
// commands it passes a TSetChangedViews whose three callbacks call back into this window, so the
// command can report a loaded series, refresh the views and update the menus. Terminal-page
// handlers first offer the event to CallVytNative and stop if it returns nonzero. Otherwise they
// fall back on an extension binding or on a std::function in `commands`, each of which is tested
// before use. ArrangeMenus looks up actions by object name, so an item that is not yet in the menu
// is skipped and not waited for.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// Passes a QObject's address as an integer to the native and extension hooks; a null sender
// becomes 0.
intptr_t handle(const QObject* o) { return reinterpret_cast<intptr_t>(o); }

// Reads the "Tag" property that the page builder's button() stores; a null object or one without
// the property gives 0.
int32_t tagOf(const QObject* o) { return o ? o->property("Tag").toInt() : 0; }

// The callbacks capture the form by reference, so the returned struct is valid only while this
// window exists.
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
    // The list is copied before anything is removed, because removeAction changes what actions()
    // returns.
    const QList<QAction*> before = menu->actions();
    // Keyed by object name; emplace keeps the first of two actions with the same name, and the
    // second lands in the unsorted tail.
    std::map<QString, QAction*> named;
    for (QAction* a : before)
        if (!a->isSeparator() && !a->objectName().isEmpty())
            named.emplace(a->objectName(), a);
    QList<QAction*> after;
    // A separator is written only when a placed item follows and something precedes it, so
    // leading, trailing or doubled kGroup entries make no empty group. Example: {"a", "-", "gone",
    // "-", "b"} where gone is absent gives a, separator, b.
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
        // Erasing the entry means a name listed twice in `order` is still placed only once.
        named.erase(it);
    }
    // Actions that were not placed, whether unnamed or unlisted, follow in their original order.
    for (QAction* a : before)
        if (!a->isSeparator() && !after.contains(a))
            after.push_back(a);
    // Every action is taken off the menu. Separators the menu itself owns are deleted later;
    // others are only removed.
    for (QAction* a : before) {
        menu->removeAction(a);
        if (a->isSeparator() && a->parent() == menu)
            a->deleteLater();
    }
    // A null entry marks where a group separator goes.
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
    // Each action calls its matching Click method; connectCommands must run before the user can
    // reach these items.
    connect(mnuCalcdensity, &QAction::triggered, this, [this] { mnuCalcdensityClick(); });
    connect(mnuComputeSoundV, &QAction::triggered, this, [this] { mnuComputeSoundVClick(); });
    connect(mnuConvertconductivitytosalinity, &QAction::triggered, this,
            [this] { mnuConvertconductivitytosalinityClick(); });
    connect(mnuSetHeadingOpt, &QAction::triggered, this, [this] { mnuSetHeadingOptClick(); });
}

// The action is checkable, so by the time triggered fires, isChecked already holds the new state
// that is passed on.
void TForm1::mnuCalcdensityClick() { CalcDensityCommand(mnuCalcdensity->isChecked(), setViews(*this)); }

void TForm1::mnuComputeSoundVClick()
{
    // The second callback lets the command enable or disable its own menu item.
    ComputeSoundVelocityCommand(setViews(*this), [this](bool on) { mnuComputeSoundV->setEnabled(on); });
}

void TForm1::mnuConvertconductivitytosalinityClick()
{
    ConvertConductivityCommand(setViews(*this),
                               [this](bool on) { mnuConvertconductivitytosalinity->setEnabled(on); });
}

void TForm1::mnuSetHeadingOptClick()
{
    // The dialog callback reports a cancel when OptPrmDlg has not been created.
    SetHeadingOptCommand(setViews(*this), [] { return OptPrmDlg && OptPrmDlg->exec() == QDialog::Accepted; });
}

void TForm1::ArrangeMenus()
{
    // Each call groups the listed names; names the menu does not hold are ignored.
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

// ---- commands of the terminal page --------------------------------------------------------

void TForm1::mnuImportASCIIClick(QObject* sender)
{
    // A nonzero result from the native hook means it took the click, so nothing else runs.
    if (CallVytNative(vnImportCommand, handle(this), handle(sender)) != 0)
        return;
    // The flag is stored before the merge check, so a merge click sets it too (to false unless its
    // tag matches).
    const bool legacy = sender && tagOf(sender) == kTagImportLegacy;
    LegacyImportFlag = legacy;
    if (sender && tagOf(sender) == kTagMerge) {
        if (VytMergeProc merge = ExtensionBinding::instance().bindMerge())
            merge(handle(this));
        else
            platform::showError(extensionLoadMessage(), kExtensionLoadCaption);
        return;
    }

    platform::FileChoice choice;
    choice.kind = platform::FileChoice::Kind::Open;
    choice.title = legacy ? "Import CSV/TXT" : "Convert CSV/TXT";
    choice.filter = legacy ? "Instrument text (*.csv;*.txt)|*.csv;*.txt|Burst Files (*.burst)|*.burst|All files (*.*)|*.*"
                           : "CSV/TXT files (*.csv;*.txt)|*.csv;*.txt|Burst Files (*.burst)|*.burst|All files (*.*)|*.*";
    choice.initialDir = core.DataFolder;
    // OpenDialog is shared, so its filter is saved here and put back by closing().
    const std::string savedFilter = OpenDialog.filter;
    OpenDialog.title = choice.title;
    OpenDialog.filter = choice.filter;
    OpenDialog.fileName.clear();

    // Runs on every exit from here on: cancel, a missing file, or a finished import. It calls
    // SeriesLoaded and RefreshViews even when nothing was loaded.
    auto closing = [&] {
        OpenDialog.filter = savedFilter;
        OpenDialog.title.clear();
        SeriesLoaded();
        RefreshViews();
    };

    auto chosen = platform::prompt().chooseFile(choice);
    if (!chosen) {
        closing();
        return;
    }
    std::string file = *chosen;
    // A name with no extension gets ".txt", so "cast12" becomes "cast12.txt"; the file must then
    // exist or the handler ends quietly.
    if (std::filesystem::path(file).extension().empty())
        file += ".txt";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        closing();
        return;
    }
    OpenDialog.fileName = file;

    // Legacy files go to the native import, others to the extension. A failed extension binding
    // counts as handled so the built-in import is not tried after the error. A zero result from
    // either falls through to builtInImport.
    bool handled = false;
    if (legacy) {
        handled = CallVytNative(vnImportFile, handle(this), reinterpret_cast<intptr_t>(file.c_str()), 0) != 0;
    } else if (VytImportProc import = ExtensionBinding::instance().bindImport()) {
        handled = import(handle(this), file.c_str()) != 0;
    } else {
        platform::showError(extensionLoadMessage(), kExtensionLoadCaption);
        handled = true;
    }
    if (!handled && commands.builtInImport)
        commands.builtInImport(file);
    closing();
}

void TForm1::ButtonCommDownloadClick(QObject* sender)
{
    if (CallVytNative(vnDownload, handle(this), handle(sender)) != 0)
        return;
    if (commands.download)
        commands.download(sender);
    // Focus goes back to the terminal's input on every path that gets past the native hook.
    FocusTerminalInput();
}

void TForm1::btnCommSetupClick(QObject*)
{
    // The rest runs only when commSetup exists and returns true. The wait cursor covers the
    // relabelling and the opening of the instrument link, which is skipped while it is open or
    // connecting.
    if (commands.commSetup && commands.commSetup()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        renewLinkLabels();
        if (!core.InstComm.IsOpen() && !core.InstComm.Connecting())
            core.InstComm.Open();
        btnSonar->setVisible(core.AuxAvailable);
        // Without the auxiliary link the button is hidden and its caption is reset.
        if (!core.AuxAvailable)
            btnSonar->setText("S&onar");
        QApplication::restoreOverrideCursor();
    }
    FocusTerminalInput();
    // The button's check state is set from SonarLiveOn whether or not set-up ran.
    btnSonar->setChecked(SonarLiveOn);
}

void TForm1::btnSaveClick()
{
    // Save text works as a toggle: while a capture runs, a click stops it.
    if (core.Capture.active()) {
        core.StopCapture();
        return;
    }
    platform::FileChoice c;
    c.kind = platform::FileChoice::Kind::Save;
    c.title = "Save text to file";
    c.filter = "Text Files (*.txt)|*.txt|All files(*.*)|*.*";
    c.fileName = core.Capture.lastName();
    c.initialDir = core.DataFolder;
    auto chosen = platform::prompt().chooseFile(c);
    if (!chosen) {
        // The checkable button checked itself on the click, so a cancel unchecks it again.
        captureChanged(false);
        return;
    }
    std::string file = *chosen;
    // Any dot in the file name counts as an extension here, so "run.1" is kept, while "log"
    // becomes "log.txt".
    if (std::filesystem::path(file).filename().string().find('.') == std::string::npos)
        file += ".txt";
    std::error_code ec;
    // An existing file is overwritten only after the user confirms. With the error_code overload,
    // a failed check reads as "does not exist" and throws nothing.
    if (std::filesystem::exists(file, ec) && !platform::askReplace(file)) {
        captureChanged(false);
        return;
    }
    core.StartCapture(file);
}

void TForm1::renewLinkLabels()
{
    const TQrObjComm& inst = core.InstComm;
    const TQrObjComm& aux = core.AuxComm;
    // Shows the IP address in network mode, otherwise the port, e.g. port 3 gives "Inst: Com3".
    lblInstComm->setText(inst.UseIP() ? qs(inst.IPaddress) : QString("Inst: Com%1").arg(inst.Port()));
    lblInstComm->setToolTip("Inst|");
    QString auxText;
    // Port 0 means the auxiliary link is off. Otherwise it reads, for example, "Aux: Com4/UDP"
    // when SendUDP is set.
    if (aux.Port() == 0)
        auxText = "Aux: Disabled";
    else
        auxText = QString("Aux: Com%1").arg(aux.Port()) + (aux.SendUDP ? "/UDP" : "");
    lblAuxComm->setText(auxText);
    lblAuxComm->setToolTip("Aux|");
}

} // namespace kvui
