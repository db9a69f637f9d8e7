// The main window as the whole program builds it: every menu item, tool
// button and terminal-page button of the window's commands is there with its
// caption and in its menu, is enabled exactly while its command applies to
// the set that is open (none, a full set, conductivity only, temperature and
// depth only, air pressure as vertical parameter), and does what it says when
// chosen: opens its dialog, asks for its file, says why it cannot, switches
// the page or changes what it switches; Alt and a letter reach the one
// menu or button that carries it. The extension library is the stand-in
// that logs its calls.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QAbstractItemView>
#include <QTextDocument>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QStatusBar>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include "platform/settings.h"
#include "../stub_extension/stub_control.h"
#include "support/named_controls.h"
#include "support/wait.h"
#include "terminal/data/file_set_fixture.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/std_depths.h"
#include "terminal/ui/calib/cal_raw_dlg.h"
#include "terminal/ui/calib/recalc_dlg.h"
#include "terminal/ui/calib/rinko_cal_dlg.h"
#include "terminal/ui/calllist/auto_readout_dlg.h"
#include "terminal/ui/calllist/call_list_dlg.h"
#include "terminal/ui/comm/auto_baud_dlg.h"
#include "terminal/ui/comm/comm_param_dlg.h"
#include "terminal/ui/commands/main_commands_install.h"
#include "terminal/ui/core/receive_state.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/download/download_dlg.h"
#include "terminal/ui/download/opt_prm_dlg.h"
#include "terminal/ui/edits/bar_press_dlg.h"
#include "terminal/ui/edits/edit_ref_dlg.h"
#include "terminal/ui/edits/pos_dlg.h"
#include "terminal/ui/edits/split_file_dlg.h"
#include "terminal/ui/export/file_comm_dlg.h"
#include "terminal/ui/export/surfer_dlg.h"
#include "terminal/ui/export_date_time_dlg.h"
#include "terminal/ui/forms.h"
#include "terminal/ui/graphs/multigraph.h"
#include "terminal/ui/gui_helpers.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/program_window.h"
#include "terminal/ui/options/about_box.h"
#include "terminal/ui/options/color_dlg.h"
#include "terminal/ui/options/depth_type_dlg.h"
#include "terminal/ui/options/min_depth_dlg.h"
#include "terminal/ui/options/ox_unit_dlg.h"
#include "terminal/ui/options/scale_dlg.h"
#include "terminal/ui/options/turb_unit_dlg.h"
#include "terminal/ui/print/margin_dlg.h"
#include "terminal/ui/print/pdf_paper_dlg.h"
#include "terminal/ui/tables/config_sections_dlg.h"
#include "terminal/ui/tables/dyp_dialog.h"
#include "terminal/ui/tables/multi_pass_setup_dlg.h"
#include "terminal/ui/tables/std_temp_dialog.h"
#include "terminal/ui/views/export_dlg.h"
#include "terminal/ui/views/select_dlg.h"

using namespace kvdata;
using namespace kvcomm;

using namespace kvui;

namespace {

using guitest::NoTimers;

std::string plain(QString text) { return text.remove('&').toStdString(); }

// The texts of a window that do not read whole as it is drawn now: its
// title beside the title bar's buttons, and the labels, buttons, edits, combo
// boxes, table cells and header sections whose text is wider than their room.
std::vector<std::string> cutTexts(QWidget* window)
{
    std::vector<std::string> cut;
    const auto wider = [](const QFontMetrics& fm, const QString& text, int room) {
        return fm.horizontalAdvance(text) > room;
    };
    const auto note = [&cut](const QObject* o, const QString& text) {
        cut.push_back(o->objectName().toStdString() + " \"" + text.toStdString() + "\"");
    };
    QFont bold = window->font();
    bold.setBold(true);
    // The title bar holds an icon and its buttons beside the title.
    if (wider(QFontMetrics(bold), window->windowTitle(), window->width() - 100))
        note(window, window->windowTitle());
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window))
            continue;
        const QFontMetrics fm(w->font());
        if (auto* l = qobject_cast<QLabel*>(w)) {
            // Tab stops place the columns of a caption row; rich text wraps.
            if (l->wordWrap() || l->text().isEmpty() || l->text().contains('\t') ||
                l->textFormat() == Qt::RichText || Qt::mightBeRichText(l->text()))
                continue;
            for (const QString& line : QString(l->text()).remove('&').split('\n'))
                if (wider(fm, line, l->contentsRect().width() - 2 * l->margin()))
                    note(l, line);
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            const QString text = QString(b->text()).remove('&');
            if (text.isEmpty())
                continue;
            int room = b->width() - 8;
            if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))
                room = b->width() - 22;
            auto* tool = qobject_cast<QToolButton*>(b);
            const bool iconBeside = !tool || tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon;
            if (!b->icon().isNull() && iconBeside)
                room -= b->iconSize().width() + 4;
            if (wider(fm, text, room))
                note(b, text);
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            if (!e->text().isEmpty() && wider(fm, e->text(), e->contentsRect().width() - 6))
                note(e, e->text());
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            if (!c->currentText().isEmpty() && wider(fm, c->currentText(), c->width() - 28))
                note(c, c->currentText());
        } else if (auto* v = qobject_cast<QAbstractItemView*>(w); v && !qobject_cast<QHeaderView*>(w)) {
            // The cells in view; text laid out by tab stops is the list's own.
            const QAbstractItemModel* m = v->model();
            for (int r = 0; m && r < std::min(m->rowCount(v->rootIndex()), 200); ++r)
                for (int k = 0; k < m->columnCount(v->rootIndex()); ++k) {
                    const QModelIndex i = m->index(r, k, v->rootIndex());
                    const QString text = i.data().toString();
                    const QRect cell = v->visualRect(i);
                    if (!text.isEmpty() && !text.contains('\t') && cell.isValid() &&
                        v->viewport()->rect().intersects(cell) && wider(fm, text, cell.width() - 6))
                        note(v, text);
                }
        } else if (auto* h = qobject_cast<QHeaderView*>(w)) {
            for (int k = 0; k < h->count(); ++k) {
                const QString text = h->model()->headerData(k, h->orientation()).toString();
                if (!text.isEmpty() && !h->isSectionHidden(k) && h->orientation() == Qt::Horizontal &&
                    wider(fm, text, h->sectionSize(k) - 6))
                    note(h, text);
            }
        }
    }
    return cut;
}

// The controls of `window` a screen reader cannot name, on whichever of its
// pages they are (each page of its tabbed and stacked pages shown in turn,
// the page it had put back).
std::vector<std::string> unnamedAnywhere(QWidget* window)
{
    std::set<std::string> unnamed;
    const auto note = [&] {
        for (const std::string& c : kvtest::unnamedControls(window))
            unnamed.insert(c);
    };
    note();
    const QList<QStackedWidget*> stacks = window->findChildren<QStackedWidget*>();
    std::vector<int> shown;
    for (QStackedWidget* pages : stacks)
        shown.push_back(pages->currentIndex());
    for (QStackedWidget* pages : stacks) {
        // The pages that hold this one (a tab inside a page) are shown first.
        for (QWidget* w = pages; w && w != window; w = w->parentWidget())
            if (auto* outer = qobject_cast<QStackedWidget*>(w->parentWidget()))
                outer->setCurrentWidget(w);
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            note();
        }
    }
    for (qsizetype k = 0; k < stacks.size(); ++k)
        stacks[k]->setCurrentIndex(shown[static_cast<std::size_t>(k)]);
    return {unnamed.begin(), unnamed.end()};
}

// Every modal window that comes up while a command runs, closed at once as
// a user who only looks would close it.
class ModalWatch {
public:
    ModalWatch()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || (!seen.empty() && seen.back() == w))
                return;
            seen.push_back(w);
            classes.push_back(w->metaObject()->className());
            names.push_back(w->objectName().toStdString());
            // As it is drawn: its layout done.
            if (w->layout())
                w->layout()->activate();
            QApplication::sendPostedEvents();
            QApplication::processEvents();
            for (const std::string& c : cutTexts(w))
                cut.push_back(names.back() + ": " + c);
            for (const std::string& c : unnamedAnywhere(w))
                unnamed.push_back(names.back() + ": " + c);
            // Set KV_DIALOG_PNG_DIR to keep a picture of every dialog as it came up.
            if (const char* dir = std::getenv("KV_DIALOG_PNG_DIR")) {
                QApplication::processEvents();
                const QString name = w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName();
                w->grab().save(QString(dir) + "/" + name + ".png");
                std::FILE* f = std::fopen((std::string(dir) + "/titles.txt").c_str(), "a");
                if (f) {
                    QFont bold = w->font();
                    bold.setBold(true);
                    std::fprintf(f, "%s\t%d\t%d\t%s\n", name.toUtf8().constData(),
                                 QFontMetrics(bold).horizontalAdvance(w->windowTitle()), w->width(),
                                 w->windowTitle().toUtf8().constData());
                    std::fclose(f);
                }
            }
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            else
                w->close();
        });
        timer_.start(5);
    }
    std::vector<QWidget*> seen;
    std::vector<std::string> classes, names;
    std::vector<std::string> cut;      // what did not read whole (cutTexts)
    std::vector<std::string> unnamed;  // controls a screen reader cannot name (unnamedAnywhere)

private:
    QTimer timer_;
};

// What a command must do.
struct Effect {
    std::function<QWidget*()> dialog;  // this dialog comes up
    std::string dialogName;            // a dialog of this object or class name comes up
    std::string asks;                  // a file is asked for under this title
    std::string says;                  // a message with this text
    int page = -1;                     // the main window shows this page
    std::function<bool()> check;       // what else must hold afterwards
};

template <class T>
std::function<QWidget*()> is(FormVar<T>& form)
{
    return [&form] { return static_cast<QWidget*>(form.Form()); };
}

class MenuWalk : public fstest::FileSetTest {
protected:
    void SetUp() override
    {
        startFolder = std::filesystem::current_path();
        fstest::FileSetTest::SetUp();
        std::filesystem::remove(platform::settingsFilePath(platform::Hive::CurrentUser));
        stub->reset();
        ExtensionBinding::instance().resetForTests();
        ExtensionBinding::instance().setFolder(kvtest::StubExtension::folder());
        StdDepths = DefaultStdDepths();
        StdTemps = DefaultStdTemps();
        DepthSections = DefaultDepthSections();
        AvgInStdDepthSect = ShowDypSectSnitt = CalcDensity = false;
        // FULL: S C T D c and more; CAST1: C T D; P0C: T D; P804: T and air
        // pressure as the vertical parameter.
        make({"full", "cond_only", "plain=0x0C", "plain=0x804"});
        EchoPrinter().setOutputFormat(QPrinter::PdfFormat);
        EchoPrinter().setOutputFileName(QString::fromStdString((dir / "echo.pdf").string()));
        form = std::make_unique<TForm1>(std::vector<std::string>{}, TForm1::Options{&timers});
        CreateForms(form.get());
        InstallProgramCommands(*form);
        form->resize(1000, 700);
        form->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        if (MultigraphInstance)
            delete MultigraphInstance;
        form.reset();
        CallListSettings = {};  // it reads the settings of the window that is gone
        PrintEcho = false;
        CalcDensity = false;
        DensityMode = 2;
        fstest::FileSetTest::TearDown();
        // File/Open made the set's folder the current one; it goes with the test.
        std::filesystem::current_path(startFolder);
    }

    // File/Open of a set, its first series confirmed in the selection dialog.
    void openSet(const std::string& name)
    {
        guitest::openConfirmed(base(name) + ".KV5", [this] { form->mnuOpen->trigger(); });
        ASSERT_TRUE(RecordsLoaded) << name;
        fstest::resetPrompt();
    }
    void closeSet()
    {
        form->Closefile1->trigger();
        ASSERT_FALSE(RecordsLoaded);
    }

    QAction* action(const std::string& name) const
    {
        const QString n = QString::fromStdString(name);
        if (auto* m = form->findChild<QMenu*>(n))
            return m->menuAction();
        return form->findChild<QAction*>(n);
    }
    QAbstractButton* button(const std::string& name) const
    {
        return form->findChild<QAbstractButton*>(QString::fromStdString(name));
    }
    bool enabled(const std::string& name) const
    {
        if (QAction* a = action(name))
            return a->isEnabled();
        QAbstractButton* b = button(name);
        return b && b->isEnabled();
    }
    bool shown(const std::string& name) const
    {
        if (QAction* a = action(name))
            return a->isVisible();
        QAbstractButton* b = button(name);
        if (!b)
            return false;
        // A tool bar's button shows through its action; a page's, when its page does.
        for (QAction* a : form->SpeedPanel->actions())
            if (static_cast<QToolBar*>(form->SpeedPanel)->widgetForAction(a) == b)
                return a->isVisible();
        return !b->isHidden();
    }
    void choose(const std::string& name)
    {
        if (QAction* a = action(name))
            a->trigger();
        else if (QAbstractButton* b = button(name))
            b->click();
        else
            ADD_FAILURE() << "no control " << name;
        QApplication::processEvents();
    }

    // Where each menu item lives: "File", "File/Export", ..., "pop-up".
    std::map<QAction*, std::string> menuPaths() const
    {
        std::map<QAction*, std::string> out;
        std::function<void(QMenu*, const std::string&)> walk = [&](QMenu* m, const std::string& path) {
            for (QAction* a : m->actions()) {
                out[a] = path;
                if (a->menu())
                    walk(a->menu(), path + "/" + plain(a->text()));
            }
        };
        for (QAction* top : form->menuBar()->actions()) {
            out[top] = "";
            if (top->menu())
                walk(top->menu(), plain(top->text()));
        }
        walk(form->PopupMenu1, "pop-up");
        return out;
    }

    std::filesystem::path startFolder;
    std::unique_ptr<kvtest::StubExtension> stub = std::make_unique<kvtest::StubExtension>();
    NoTimers timers;
    std::unique_ptr<TForm1> form;
};

struct Item {
    const char* name;
    const char* where;    // menu path, "tool bar" or "terminal page"
    const char* caption;  // nullptr: the caption follows the open set (checked elsewhere)
};

const Item kItems[] = {
    {"mnuOpen", "File", "&Open..."},
    {"Closefile1", "File", "&Close file"},
    {"mnuPrint", "File", "&Print..."},
    {"mnuPagesetup", "File", "Page set&up..."},
    {"mnuImportLegacy", "File", "&Import CSV/TXT..."},
    {"mnuImportASCII", "File", "&Convert CSV/TXT..."},
    {"mnuEraseMeasurements", "File", "&Erase measurements..."},
    {"mnuExport", "File", "&Export"},
    {"mnuExList", "File/Export", "&List"},
    {"mnuExStdDepth", "File/Export", "Standard &depths"},
    {"mnuExStdTemp", "File/Export", "Standard &temperatures"},
    {"mnuExStdDepthSect", "File/Export", "Standard Depth &Sectioned"},
    {"mnuExDCTfile", "File/Export", "S&onar file"},
    {"mnuExLybinBathy", "File/Export", "L&ybin file (Bathy data.xml)"},
    {"mnuTidedata1", "File/Export", "Tide data"},
    {"mnuExit", "File", "E&xit"},
    {"mnuInstrument", "View", "&Instrument"},
    {"mnuList", "View", "&List"},
    {"mnuGraph", "View", "&Graph"},
    {"mnuSalinity", "View/Graph/Time", nullptr},
    {"mnuSalinity2", "View/Graph/Depth", nullptr},
    {"mnuTables", "View", "&Tables"},
    {"mnuStdTemp", "View/Tables", "Standard &Temp"},
    {"mnuStdDepth", "View/Tables", "Standard &Depths"},
    {"mnuStdDepthSect", "View/Tables", "Standard Depth &Sectioned"},
    {"mnuSetRange", "View", "Set &range..."},
    {"mnuSetscaling", "View", "Set &scaling..."},
    {"mnuToolbar", "View", "&Toolbar"},
    {"mnuStatusbar", "View", "&Status bar"},
    {"mnuLegend", "View", "L&egend"},
    {"mnuGPSPos", "Display", "&GPS position"},
    {"mnuDensity", "Display", "&Density"},
    {"mnuCalcdensity", "Display", "Calculated density for TD instruments"},
    {"mnuOnlyselectedseries", "Display", "Only selected series"},
    {"mnuAverage", "Display", "Average"},
    {"mnuShowDepth", "Display", "Depth calculation..."},
    {"Selectoxygenunit1", "Display", "Select oxygen unit"},
    {"Selectturbidityunit1", "Display", "Select turbidity unit"},
    {"mnuAvgInStdDepthSect", "Display", "Avg columns in Std Depth Sectioned"},
    {"mnuShowDypSectSnitt", "Display", "Avg all passes in Std Depth Sectioned..."},
    {"Graphsettings1", "Display", "&Graph color settings..."},
    {"Exportfiledatetimeformat1", "Display", "Select export file date/time format"},
    {"mnuSplitFile", "Util", "&Split data file..."},
    {"mnuComputeSoundV", "Util", "Compute Sound &velocity..."},
    {"mnuConvertconductivitytosalinity", "Util", nullptr},
    {"mnuUpdatebar", "Util", nullptr},
    {"mnuUpdatemeasurementposition", "Util", "Update measurement &position..."},
    {"mnuChangeStdDepths", "Util", "Change standard &depths..."},
    {"mnuChangestandarddepthsections", "Util", "Change standard depth sectio&ns..."},
    {"mnuChangestandardtemperatures", "Util", "Change standard &temperatures..."},
    {"mnuRecalculateCal", "Util", "&Recalculate calibration coefficients..."},
    {"mnuSurfer", "Util", "&Iso-line data for SURFER..."},
    {"mnuCalRAW", "Util", "&Calibration from RAW data..."},
    {"Rinkooxygencalibration1", "Util", "Rinko oxygen calibration"},
    {"mnuSetHeadingOpt", "Util", "Set heading and unit for &optional channel..."},
    {"Editstartingtime1", "Util", "Edit starting time"},
    {"Automaticreadouts1", "Util", "Automatic readouts"},
    {"Adjustmeasurements1", "Util", "Adjust measurement values"},
    {"Setminimumdepthmask1", "Util", "Set minimum depth mask"},
    {"mnuAbout", "Help", "&About..."},
    {"mpopStdTemp1", "pop-up", "Standard &Temp"},
    {"mpopStdDepth1", "pop-up", "Standard &Depths"},
    {"mpopStdDepthSect1", "pop-up", "Standard Depth &Sectioned"},
    {"CopytoClipBoard1", "pop-up", "Copy to Clipboard"},
    {"sbtnOpen", "tool bar", "Open"},
    {"sbtnSelect", "tool bar", "Select"},
    {"sbtnPrint", "tool bar", "Print"},
    {"sbtnPageSetup", "tool bar", "Page setup"},
    {"sbtnInstrument", "tool bar", "Instrument"},
    {"sbtnList", "tool bar", "List"},
    {"sbtnTables", "tool bar", "Tables"},
    {"sbtnGrTime", "tool bar", "Time"},
    {"sbtnGrDepth", "tool bar", "Depth"},
    {"sbtnMgraph", "tool bar", "Multigraph"},
    {"sbtnTCP", "tool bar", "TCP readout"},
    {"sbtnExit", "tool bar", "Exit"},
    {"btnCommSetup", "terminal page", "&Setup"},
    {"btnDownload", "terminal page", "&Download"},
    {"btnImportCSV", "terminal page", "&Convert"},
    {"btnMergeFiles", "terminal page", "&Merge"},
    {"btnInterval", "terminal page", "&Interval"},
    {"btnTimeDate", "terminal page", "TIME/D&ATE"},
    {"btnPrintEcho", "terminal page", "&Print"},
    {"btnSave", "terminal page", "Save &text"},
    {"btnPhone", "terminal page", "D&etect"},
};

// Each item is there, in its place, under its caption; what only a special
// build, a sonar link or a debug run offers is not shown.
TEST_F(MenuWalk, EveryItemIsInItsPlaceUnderItsCaption)
{
    const auto paths = menuPaths();
    for (const Item& it : kItems) {
        SCOPED_TRACE(it.name);
        const std::string where = it.where;
        if (where == "tool bar" || where == "terminal page") {
            QAbstractButton* b = button(it.name);
            ASSERT_NE(b, nullptr);
            QWidget* home = where == "tool bar" ? form->SpeedPanel : form->Panel2;
            EXPECT_TRUE(home->isAncestorOf(b));
            EXPECT_EQ(b->text().toStdString(), it.caption);
            EXPECT_TRUE(shown(it.name));
            continue;
        }
        QAction* a = action(it.name);
        ASSERT_NE(a, nullptr);
        const auto p = paths.find(a);
        ASSERT_NE(p, paths.end()) << "in no menu";
        EXPECT_EQ(p->second, where);
        if (it.caption)
            EXPECT_EQ(a->text().toStdString(), it.caption);
        // The graph items show with the set whose graphs they draw.
        if (where != "pop-up" && where.rfind("View/Graph/", 0) != 0)
            EXPECT_TRUE(a->isVisible());
    }
    for (const char* hidden : {"CORRECTWRONGSALINITYCONDUCTIVITYDATA1", "mnuBulkExport", "sbtnSonar", "btnSonar",
                               "btnLogReadout", "sbtnDB", "sbtnWrite", "SpeedButton1"}) {
        SCOPED_TRACE(hidden);
        ASSERT_TRUE(action(hidden) || button(hidden));
        EXPECT_FALSE(shown(hidden));
    }
}

// The Util menu lists its commands in the order of the window's command
// list, whichever part of the program added them.
TEST_F(MenuWalk, UtilItemsComeInTheirOrder)
{
    std::vector<std::string> names;
    for (QAction* a : form->mnuUtil->actions())
        if (!a->isSeparator() && a->isVisible())
            names.push_back(a->objectName().toStdString());
    const std::vector<std::string> want{"mnuSplitFile",
                                        "mnuComputeSoundV",
                                        "mnuConvertconductivitytosalinity",
                                        "mnuUpdatebar",
                                        "mnuUpdatemeasurementposition",
                                        "mnuChangeStdDepths",
                                        "mnuChangestandarddepthsections",
                                        "mnuChangestandardtemperatures",
                                        "mnuRecalculateCal",
                                        "mnuSurfer",
                                        "mnuCalRAW",
                                        "Rinkooxygencalibration1",
                                        "mnuSetHeadingOpt",
                                        "Editstartingtime1",
                                        "Automaticreadouts1",
                                        "Adjustmeasurements1",
                                        "Setminimumdepthmask1"};
    EXPECT_EQ(names, want);
}

// Enabled exactly while the command applies: the items off for each kind of
// set (everything else of the table is on), and the captions that name what
// the set's primary value and air pressure commands do.
TEST_F(MenuWalk, ItemsAreEnabledWhileTheirCommandApplies)
{
    const std::set<std::string> setCommands{"sbtnTables", "sbtnGrTime", "sbtnGrDepth", "sbtnMgraph", "sbtnSelect",
                                            "mnuGraph",   "mnuTables",  "mnuSetRange", "mnuExport"};
    const std::set<std::string> depthCommands{"sbtnGrDepth",   "sbtnMgraph",  "sbtnTables",        "mnuTables",
                                              "mnuSalinity2",  "mnuExStdDepth", "mnuExStdDepthSect", "mnuExStdTemp",
                                              "mnuExDCTfile"};
    struct State {
        const char* set;  // "" none
        std::set<std::string> off;
        const char* convertCaption;
        const char* airPressureCaption;
    };
    std::set<std::string> noSet = setCommands;
    noSet.insert("mnuConvertconductivitytosalinity");
    std::set<std::string> ap = depthCommands;
    ap.insert({"mnuComputeSoundV", "mnuConvertconductivitytosalinity"});
    const State states[] = {
        {"", noSet, "Conv&ert salinity to conductivity",
         "&Update barometric pressure / salinity / Chart Datum..."},
        {"FULL", {"mnuConvertconductivitytosalinity"}, "Conv&ert conductivity to salinity",
         "&Update barometric pressure..."},
        {"CAST1", {}, "Conv&ert conductivity to salinity", "&Update barometric pressure..."},
        {"P0C", {"mnuComputeSoundV", "mnuConvertconductivitytosalinity"}, "Conv&ert salinity to conductivity",
         "&Update barometric pressure / salinity / Chart Datum..."},
        {"P804", ap, "Conv&ert salinity to conductivity", "&Update barometric pressure / salinity / Chart Datum..."},
    };
    for (const State& s : states) {
        SCOPED_TRACE(std::string("set ") + s.set);
        if (*s.set)
            openSet(s.set);
        else if (RecordsLoaded)
            closeSet();
        for (const Item& it : kItems) {
            // Inside a menu that is off, an item cannot be reached.
            const std::string where = it.where;
            const char* menu = where.rfind("File/Export", 0) == 0  ? "mnuExport"
                               : where.rfind("View/Graph", 0) == 0 ? "mnuGraph"
                               : where.rfind("View/Tables", 0) == 0 ? "mnuTables"
                                                                     : nullptr;
            if (menu && s.off.count(menu))
                continue;
            // A hidden item is not there to be chosen.
            if (where == "pop-up" || std::string(it.name) == "mnuAverage" || !shown(it.name))
                continue;
            EXPECT_EQ(enabled(it.name), s.off.count(it.name) == 0) << it.name;
        }
        EXPECT_EQ(action("mnuConvertconductivitytosalinity")->text().toStdString(), s.convertCaption);
        EXPECT_EQ(action("mnuUpdatebar")->text().toStdString(), s.airPressureCaption);
    }
    // Average applies to the list of the selected series only.
    EXPECT_EQ(enabled("mnuAverage"), form->mnuOnlyselectedseries->isChecked());
    form->mnuOnlyselectedseries->trigger();
    EXPECT_EQ(enabled("mnuAverage"), form->mnuOnlyselectedseries->isChecked());
}

// Each command does what it says. Commands of the open set say "No file
// opened" without one; with one they open their dialog.
TEST_F(MenuWalk, EveryCommandDoesWhatItSays)
{
    struct Row {
        const char* name;
        const char* set;  // the set open when it is chosen ("" none)
        Effect effect;
        std::vector<std::string> answers = {};
    };
    const auto page = [](int p) {
        Effect e;
        e.page = p;
        return e;
    };
    const auto dialog = [](std::function<QWidget*()> d) {
        Effect e;
        e.dialog = std::move(d);
        return e;
    };
    const auto named = [](const char* n) {
        Effect e;
        e.dialogName = n;
        return e;
    };
    const auto asks = [](const char* title) {
        Effect e;
        e.asks = title;
        return e;
    };
    const auto says = [](const char* text) {
        Effect e;
        e.says = text;
        return e;
    };
    const auto holds = [](std::function<bool()> c) {
        Effect e;
        e.check = std::move(c);
        return e;
    };
    TForm1* f = form.get();
    kvtest::StubExtension* x = stub.get();
    const auto logged = [x, f](int code, QObject* sender) {
        return [x, f, code, sender] {
            return x->log().find(std::to_string(code) + " " + std::to_string(reinterpret_cast<intptr_t>(f)) + " " +
                                 std::to_string(reinterpret_cast<intptr_t>(sender))) != std::string::npos;
        };
    };
    const bool gps = f->mnuGPSPos->isChecked();
    const bool calc = CalcDensity;
    const int density = DensityMode;
    const bool avgCols = AvgInStdDepthSect;

    const Row rows[] = {
        // Without a set.
        {"mnuComputeSoundV", "", says("No file opened")},
        {"mnuSetHeadingOpt", "", says("No file opened")},
        {"mnuUpdatebar", "", says("No file opened")},
        {"mnuUpdatemeasurementposition", "", says("No file opened")},
        {"Editstartingtime1", "", says("No file opened")},
        {"Adjustmeasurements1", "", says("No file opened")},
        {"mnuPrint", "", says("No data selected.")},
        {"mnuOpen", "", dialog(is(SelectDlg)), {"FULL"}},
        // With the full set.
        {"Closefile1", "FULL", holds([] { return !RecordsLoaded; })},
        {"mnuPrint", "FULL", named("QPrintDialog")},
        {"mnuPagesetup", "FULL", dialog(is(MarginDlg))},
        {"mnuImportLegacy", "FULL", asks("Import CSV/TXT")},
        {"mnuImportASCII", "FULL", asks("Convert CSV/TXT")},
        {"mnuEraseMeasurements", "FULL", asks("Select file")},
        {"mnuExList", "FULL", dialog(is(ExportDlg))},
        {"mnuExStdDepth", "FULL", dialog(is(ExportDlg))},
        {"mnuExStdTemp", "FULL", dialog(is(ExportDlg))},
        {"mnuExStdDepthSect", "FULL", dialog(is(ExportDlg))},
        {"mnuExDCTfile", "FULL", dialog(is(FileCommDlg))},
        {"mnuExLybinBathy", "FULL", asks("Export data to bathy file")},
        {"mnuTidedata1", "FULL", asks("Export data to tide file")},
        {"mnuInstrument", "FULL", page(2)},
        {"mnuList", "FULL", page(3)},
        {"mnuSalinity", "FULL", holds([f] { return f->Page() == 1 && f->Notebook2->currentIndex() == 2 && f->GraphMode == 0; })},
        {"mnuSalinity2", "FULL", holds([f] { return f->Page() == 1 && f->Notebook2->currentIndex() == 2 && f->GraphMode == 1; })},
        {"mnuStdTemp", "FULL", holds([f] { return f->Page() == 1 && f->Notebook2->currentIndex() == 0 && f->TableView == 0; })},
        {"mnuStdDepth", "FULL", holds([f] { return f->Page() == 1 && f->Notebook2->currentIndex() == 0 && f->TableView == 1; })},
        {"mnuStdDepthSect", "FULL", holds([f] { return f->Page() == 1 && f->Notebook2->currentIndex() == 0 && f->TableView == 2; })},
        {"mpopStdTemp1", "FULL", holds([f] { return f->Page() == 1 && f->TableView == 0; })},
        {"mpopStdDepth1", "FULL", holds([f] { return f->Page() == 1 && f->TableView == 1; })},
        {"mpopStdDepthSect1", "FULL", holds([f] { return f->Page() == 1 && f->TableView == 2; })},
        {"mnuSetRange", "FULL", dialog(is(SelectDlg))},
        {"mnuSetscaling", "FULL", dialog(is(ScaleDialog))},
        {"mnuToolbar", "FULL", holds([f] { return f->SpeedPanel->isHidden(); })},
        {"mnuToolbar", "FULL", holds([f] { return !f->SpeedPanel->isHidden(); })},
        {"mnuStatusbar", "FULL", holds([f] { return f->statusBar()->isHidden(); })},
        {"mnuStatusbar", "FULL", holds([f] { return !f->statusBar()->isHidden(); })},
        {"mnuLegend", "FULL", holds([f] { return f->Panel1->isHidden(); })},
        {"mnuLegend", "FULL", holds([f] { return !f->Panel1->isHidden(); })},
        {"mnuGPSPos", "FULL", holds([gps] { return UseGpsPos != gps; })},
        {"mnuGPSPos", "FULL", holds([gps] { return UseGpsPos == gps; })},
        {"mnuDensity", "FULL", holds([density] { return DensityMode != density; })},
        {"mnuDensity", "FULL", holds([density] { return DensityMode == density; })},
        {"mnuCalcdensity", "P0C", holds([calc] { return CalcDensity != calc && HasDensity != calc; })},
        {"mnuCalcdensity", "P0C", holds([calc] { return CalcDensity == calc && HasDensity == calc; })},
        {"mnuShowDepth", "FULL", dialog(is(dlgDepthType))},
        {"Selectoxygenunit1", "FULL", dialog(is(dlgOxUnit))},
        {"Selectturbidityunit1", "FULL", dialog(is(dlgTurbUnit))},
        {"mnuAvgInStdDepthSect", "FULL", holds([avgCols] { return AvgInStdDepthSect != avgCols; })},
        {"mnuAvgInStdDepthSect", "FULL", holds([avgCols] { return AvgInStdDepthSect == avgCols; })},
        {"mnuShowDypSectSnitt", "FULL", dialog(is(dlgMultiPassSetup))},
        {"Graphsettings1", "FULL", dialog(is(dlgColor))},
        {"Exportfiledatetimeformat1", "FULL", dialog(is(dlgExportDateTime))},
        {"mnuSplitFile", "FULL", dialog(is(SplitFileDlg))},
        {"mnuComputeSoundV", "FULL", says("Do you want to recalculate sound velocity for this STDc-file"), {"no"}},
        {"mnuConvertconductivitytosalinity", "CAST1", asks("Save converted file as")},
        {"mnuUpdatebar", "FULL", dialog(is(BarPressDlg))},
        {"mnuUpdatemeasurementposition", "FULL", dialog(is(PosDlg))},
        {"mnuChangeStdDepths", "FULL", dialog(is(DypDialog))},
        {"mnuChangestandarddepthsections", "FULL", dialog(is(ConfigSectionsDlg))},
        {"mnuChangestandardtemperatures", "FULL", dialog(is(StdTempDialog))},
        {"mnuRecalculateCal", "FULL", dialog(is(ReCalcDlg))},
        {"mnuSurfer", "FULL", dialog(is(SurferDlg))},
        {"mnuCalRAW", "FULL", dialog(is(CalRawDlg))},
        {"Rinkooxygencalibration1", "FULL", dialog(is(dlgRinkoCal))},
        {"mnuSetHeadingOpt", "FULL", dialog(is(OptPrmDlg))},
        {"Editstartingtime1", "FULL", dialog(is(EditRefDlg))},
        {"Automaticreadouts1", "FULL", dialog(is(dlgAutoReadout))},
        {"Adjustmeasurements1", "FULL", named("TdlgOffset")},
        {"Setminimumdepthmask1", "FULL", dialog(is(dlgSetMinDepthMask))},
        {"mnuAbout", "FULL", dialog(is(AboutBoxOrl))},
        {"CopytoClipBoard1", "FULL", holds([f] {
             return f->Page() == 3 && QGuiApplication::clipboard()->image().size() == f->Notebook1->size();
         })},
        {"sbtnOpen", "", dialog(is(SelectDlg)), {"FULL"}},
        {"sbtnSelect", "FULL", dialog(is(SelectDlg))},
        {"sbtnPrint", "FULL", named("QPrintDialog")},
        {"sbtnPageSetup", "FULL", dialog(is(MarginDlg))},
        {"sbtnInstrument", "FULL", page(2)},
        {"sbtnList", "FULL", page(3)},
        {"sbtnTables", "FULL", holds([f] { return f->Page() == 1 && f->Notebook2->currentIndex() == 0; })},
        {"sbtnGrTime", "FULL", holds([f] { return f->Page() == 1 && f->Notebook2->currentIndex() == 2 && f->GraphMode == 0; })},
        {"sbtnGrDepth", "FULL", holds([f] { return f->Page() == 1 && f->Notebook2->currentIndex() == 2 && f->GraphMode == 1; })},
        {"sbtnMgraph", "FULL", holds([] { return MultigraphInstance && MultigraphInstance->isVisible(); })},
        {"sbtnTCP", "FULL", page(4)},
        {"btnCommSetup", "FULL", dialog(is(CommParamDlg))},
        {"btnDownload", "FULL", dialog(is(DownloadDlg))},
        {"btnImportCSV", "FULL", asks("Convert CSV/TXT")},
        {"btnMergeFiles", "FULL", holds([x] { return x->log().find("merge ") != std::string::npos; })},
        {"btnInterval", "FULL", holds(logged(40, f->btnInterval))},
        {"btnTimeDate", "FULL", holds(logged(40, f->btnTimeDate))},
        {"btnPrintEcho", "FULL", holds([f] { return PrintEcho && f->btnPrintEcho->isChecked(); })},
        {"btnPrintEcho", "FULL", holds([f] { return !PrintEcho && !f->btnPrintEcho->isChecked(); })},
        {"btnSave", "FULL", asks("Save text to file")},
        {"btnPhone", "FULL", dialog(is(dlgAutoBaud))},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.name) + " with set '" + r.set + "'");
        if (!*r.set && RecordsLoaded)
            closeSet();
        if (*r.set && (!RecordsLoaded || MeasFileBase != base(r.set)))
            openSet(r.set);
        if (std::string(r.name).rfind("btn", 0) == 0)
            f->SetPage(2);
        else if (f->Page() != 3)
            f->SetPage(3);
        ASSERT_TRUE(enabled(r.name));
        fstest::resetPrompt();
        for (const std::string& a : r.answers)
            fstest::scripted().push(a == "FULL" ? base(a) + ".KV5" : a);
        stub->reset();
        std::vector<std::string> asked;
        ModalWatch watch;
        choose(r.name);
        QApplication::processEvents();
        const Effect& e = r.effect;
        if (e.dialog) {
            ASSERT_NE(e.dialog(), nullptr);
            EXPECT_NE(std::find(watch.seen.begin(), watch.seen.end(), e.dialog()), watch.seen.end())
                << "seen: " << ::testing::PrintToString(watch.names);
        }
        if (!e.dialogName.empty()) {
            const bool seen = std::find(watch.names.begin(), watch.names.end(), e.dialogName) != watch.names.end() ||
                              std::find(watch.classes.begin(), watch.classes.end(), e.dialogName) !=
                                  watch.classes.end();
            EXPECT_TRUE(seen) << "seen: " << ::testing::PrintToString(watch.classes);
        }
        if (!e.asks.empty())
            EXPECT_NE(std::find(fstest::scripted().asked.begin(), fstest::scripted().asked.end(), e.asks),
                      fstest::scripted().asked.end())
                << ::testing::PrintToString(fstest::scripted().asked);
        if (!e.says.empty()) {
            const auto said = fstest::shown();
            EXPECT_NE(std::find(said.begin(), said.end(), e.says), said.end()) << ::testing::PrintToString(said);
        }
        if (e.page >= 0)
            EXPECT_EQ(f->Page(), e.page);
        if (e.check)
            EXPECT_TRUE(e.check());
        for (const std::string& c : watch.cut)
            ADD_FAILURE() << "cut off: " << c;
        for (const std::string& c : watch.unnamed)
            ADD_FAILURE() << "no name a screen reader can say: " << c;
        // The window itself and a multigraph it opened.
        for (QWidget* w : {static_cast<QWidget*>(f), static_cast<QWidget*>(MultigraphInstance)})
            if (w && w->isVisible())
                for (const std::string& c : cutTexts(w))
                    ADD_FAILURE() << "cut off in " << w->objectName().toStdString() << ": " << c;
    }
}

// Alt and a letter on the terminal page: no two menus or visible buttons of
// the window share a letter, Alt+D presses "&Download" (its dialog comes up)
// and Alt+Y opens the Display menu.
TEST_F(MenuWalk, AltAndALetterReachWhatTheyName)
{
    TForm1* f = form.get();
    f->SetPage(2);
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    ASSERT_TRUE(f->btnDownload->isEnabled() && f->btnDownload->isVisible());

    std::map<QChar, std::vector<std::string>> owners;
    const auto note = [&owners](const QString& caption, const QString& name) {
        const qsizetype at = caption.indexOf(u'&');
        if (at >= 0 && at + 1 < caption.size() && caption[at + 1] != u'&')
            owners[caption[at + 1].toLower()].push_back(name.toStdString());
    };
    for (QAction* top : f->menuBar()->actions())
        if (top->isVisible())
            note(top->text(), top->menu() ? top->menu()->objectName() : top->objectName());
    for (QAbstractButton* b : f->findChildren<QAbstractButton*>())
        if (b->isVisible())
            note(b->text(), b->objectName());
    for (const auto& [letter, names] : owners)
        EXPECT_EQ(names.size(), 1u) << "Alt+" << QString(letter).toStdString() << ": "
                                    << ::testing::PrintToString(names);

    ModalWatch watch;
    QTest::keyClick(f, Qt::Key_D, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::find(watch.seen.begin(), watch.seen.end(), DownloadDlg.Form()) != watch.seen.end(); },
        kvtest::kPatienceMs))
        << "seen: " << ::testing::PrintToString(watch.names);

    f->activateWindow();  // the dialog that closed took the activation with it
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    QTest::keyClick(f, Qt::Key_Y, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f->mnuDisplay->isVisible(); }, kvtest::kPatienceMs));
    f->mnuDisplay->close();
}

// Exit, from the menu and from the tool bar, closes the window.
TEST_F(MenuWalk, ExitClosesTheWindow)
{
    for (const char* name : {"mnuExit", "sbtnExit"}) {
        SCOPED_TRACE(name);
        form->show();
        QApplication::processEvents();
        ASSERT_TRUE(form->isVisible());
        choose(name);
        EXPECT_FALSE(form->isVisible());
    }
}

// Every enabled control a screen reader meets can be named: the main window
// on each of its pages (a set open, the GPS panel shown), the multigraph
// window, the windows made when asked for, and every dialog the program makes
// at its start, on each of its pages, as built (the walk above checks each as
// its command opens it).
TEST_F(MenuWalk, EveryControlHasANameAScreenReaderCanSay)
{
    openSet("FULL");
    if (!form->mnuGPSPos->isChecked())
        form->mnuGPSPos->trigger();
    struct Window {
        std::string name;
        std::function<QWidget*()> open;
    };
    std::vector<Window> windows;
    for (int page : {1, 2, 3, 4})
        windows.push_back({"main window page " + std::to_string(page), [this, page]() -> QWidget* {
                               form->SetPage(page);
                               return form.get();
                           }});
    windows.push_back({"multigraph", [this]() -> QWidget* {
                           choose("sbtnMgraph");
                           return MultigraphInstance;
                       }});
    // The windows made when asked for: the paper of PDF printouts and the
    // e-mail licence notice.
    QPrinter printer;
    TPdfPaperDlg paper(printer, form.get());
    TdlgIndyLicense licence(form.get());
    windows.push_back({"TPdfPaperDlg", [&paper]() -> QWidget* { return &paper; }});
    windows.push_back({"TdlgIndyLicense", [&licence]() -> QWidget* { return &licence; }});
    std::vector<std::string> made;
    for (QObject* o : form->children())
        if (auto* d = dynamic_cast<TStartupForm*>(o)) {
            made.push_back(d->objectName().toStdString());
            windows.push_back({d->objectName().toStdString(), [d]() -> QWidget* {
                                   d->EnsureBuilt();
                                   return d;
                               }});
        }
    EXPECT_EQ(made.size(), startupForms().size());
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        QWidget* window = w.open();
        ASSERT_NE(window, nullptr);
        QApplication::processEvents();
        for (const std::string& c : unnamedAnywhere(window))
            ADD_FAILURE() << "no name a screen reader can say: " << c;
    }
}

// What a reader says for the controls that show no words of their own, or
// where a group's title or a drop-down list's row would speak for them: each
// colour button the colour of its row (the oxygen row with the oxygen unit),
// Split's buttons the part each one saves, the GPS UDP port its check box's
// text, the series list its column captions, a multigraph read-out its
// parameter.
TEST_F(MenuWalk, ControlsWithoutWordsSayWhatTheyPick)
{
    openSet("FULL");
    struct UnitBack {
        TOxygenUnit unit = OxygenUnit;
        ~UnitBack()
        {
            OxygenUnit = unit;
            SetViewDescriptors();
        }
    } unitBack;
    OxygenUnit = 1;  // ml/l
    SetViewDescriptors();
    dlgColor->FormShow();
    choose("sbtnMgraph");
    ASSERT_NE(MultigraphInstance, nullptr);
    const struct Case {
        QWidget* window;
        const char* control;
        const char* name;
    } cases[] = {
        {dlgColor.Form(), "btnColor0", "Legend background color"},
        {dlgColor.Form(), "btnColor11", "Multigraph oxygen ml/l color"},
        {dlgColor.Form(), "btnColor12", "Multigraph sigma-T / density color"},
        {SplitFileDlg.Form(), "SpeedButton1", "Save first part as"},
        {SplitFileDlg.Form(), "SpeedButton2", "Save last part as"},
        {CommParamDlg.Form(), "edtGpsUdpPort", "GPS UDP input port"},
        {SelectDlg.Form(), "ComboBox1", "Ser, First, Last, Count, Date, Time"},
        {MultigraphInstance, "edtSal", "Sal."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        if (auto* d = dynamic_cast<TStartupForm*>(c.window))
            d->EnsureBuilt();
        auto* w = c.window->findChild<QWidget*>(c.control);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(kvtest::readerName(w).toStdString(), c.name);
    }
}

} // namespace
