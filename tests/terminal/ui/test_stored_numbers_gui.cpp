// The settings dialogs that show stored numbers with fewer decimals than the
// numbers hold, in the whole main window on real settings: read at the start,
// shown, confirmed with OK through the window's own command, and read again
// as the next start reads them. OK without a change keeps every value bit for
// bit; one edited field changes that value only.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry_ini.h"
#include "platform/settings.h"
#include "terminal/comm/remote/tcp_auto_read.h"
#include "terminal/data/selection.h"
#include "terminal/data/std_depths.h"
#include "terminal/ui/core/main_settings.h"
#include "terminal/ui/gui_helpers.h"
#include "terminal/ui/options/min_depth_dlg.h"
#include "terminal/ui/print/margin_dlg.h"
#include "terminal/ui/program_window.h"
#include "terminal/ui/remote/alert_setup_dlg.h"
#include "terminal/ui/remote/remote_page_window.h"
#include "terminal/ui/tables/config_sections_dlg.h"
#include "terminal/ui/tables/dyp_dialog.h"
#include "terminal/ui/tables/std_temp_dialog.h"

using namespace kvdata;
using namespace kvcomm;

using namespace kvui;

namespace {

// Named values a dialog governs, as the program holds them.
using Values = std::map<std::string, double>;

const char kStore[] = "Software\\QRX\\RaVezed";
const char kAlertKey[] = "\\Software\\QRX\\RaVezed\\AlertParameters";

Values stdDepths()
{
    Values v;
    for (int n = 1; n <= StdDepthCount; ++n)
        v["StdDepth " + std::to_string(n)] = StdDepths[n - 1];
    return v;
}

Values stdTemps()
{
    Values v;
    for (int n = 1; n <= StdTempCount; ++n)
        v["StdTemp " + std::to_string(n)] = StdTemps[n - 1];
    return v;
}

Values depthSections()
{
    return {{"Intv1", DepthSections[0].Intv}, {"Min2", DepthSections[1].Min}, {"Intv2", DepthSections[1].Intv},
            {"Min3", DepthSections[2].Min},   {"Intv3", DepthSections[2].Intv}};
}

Values alertLimits(const remote::TAlertParameters& a)
{
    return {{"MaxDiffT", a.MaxDiffT}, {"MaxDiffF", a.MaxDiffF}, {"MaxDiffO2", a.MaxDiffO2}, {"MaxT", a.MaxT},
            {"MaxF", a.MaxF},         {"MaxO2", a.MaxO2},       {"MinT", a.MinT},           {"MinF", a.MinF},
            {"MinO2", a.MinO2},       {"MinDepth", a.MinDepth}, {"MaxDepth", a.MaxDepth}};
}

// The page margins (millimetres).
Values margins(const TMargins& m)
{
    return {{"Left", m[meLeft]}, {"Right", m[meRight]}, {"Top", m[meTop]}, {"Bottom", m[meBottom]}};
}

// The std tables as a new start reads them from the settings.
void loadStdTables()
{
    platform::RegistryIniFile store(kStore);
    LoadStdTables(store);
}

// The alert settings of the user and of the machine (the window's component
// reads the machine's when it runs as the administrator).
void seedAlerts(const Values& values)
{
    for (const auto hive : {platform::Hive::CurrentUser, platform::Hive::LocalMachine}) {
        platform::Registry reg(hive);
        ASSERT_TRUE(reg.openKey(kAlertKey, true));
        for (const auto& [name, v] : values)
            reg.writeFloat(name, v);
        reg.flush();
    }
}

void clickOk(QDialog& d)
{
    auto* ok = d.findChild<QPushButton*>("OKBtn");
    ASSERT_NE(ok, nullptr) << d.objectName().toStdString();
    ok->click();
}

// Types `text` over cell `row` of a list dialog's grid.
void typeCell(QDialog& d, int row, const char* text)
{
    auto* grid = d.findChild<QTableWidget*>();
    ASSERT_NE(grid, nullptr);
    grid->item(row, 1)->setText(text);
}

// One dialog with stored values that its fields show rounded.
struct Case {
    const char* name;                       // the case's name in the test's name
    std::function<void()> seed;             // the settings before the start
    Values stored;                          // values the seeded settings stand for
    std::function<Values()> held;           // the values the program holds
    std::function<Values()> nextStart;      // the values a new start reads from the settings
    std::function<void(std::function<void(QDialog&)>)> confirm;  // the dialog opened, edited, OK
    std::function<void(QDialog&)> edit;     // one field typed over
    Values edited;                          // the value the edit stands for
};

// Opens a dialog through the window's command and confirms it; `edit` works
// it first.
std::function<void(std::function<void(QDialog&)>)> command(const char* name)
{
    return [name](std::function<void(QDialog&)> edit) {
        guitest::whenModal<QDialog>([edit](QDialog& d) {
            if (edit)
                edit(d);
            clickOk(d);
        });
        auto* a = Form1->findChild<QAction*>(name);
        ASSERT_NE(a, nullptr) << name;
        ASSERT_TRUE(a->isEnabled()) << name;
        a->trigger();
    };
}

// The alert settings: seeded for user and machine, opened from the remote
// read-out page, read again by a new component from where the window's
// component keeps them.
Case alerts(const char* name, const Values& seeded)
{
    struct Where {
        platform::Hive root = platform::Hive::CurrentUser;
        std::string path;
    };
    auto where = std::make_shared<Where>();
    return Case{name,
                [seeded] { seedAlerts(seeded); },
                seeded,
                [where] {
                    where->root = RemotePage->ReadOut().AlertRoot;
                    where->path = RemotePage->ReadOut().AlertKeyPath;
                    return alertLimits(RemotePage->ReadOut().Alerts);
                },
                [where] {
                    TQrTCPread next;
                    next.IsAdmin = false;
                    next.AlertRoot = where->root;
                    next.AlertKeyPath = where->path;
                    next.LoadAlertParameters();
                    return alertLimits(next.Alerts);
                },
                [](std::function<void(QDialog&)> edit) {
                    guitest::whenModal<TdlgAlertSetup>([edit](TdlgAlertSetup& d) {
                        if (edit)
                            edit(d);
                        d.OKBtn->click();
                    });
                    RemotePage->alertSetup();
                },
                [](QDialog& d) { static_cast<TdlgAlertSetup&>(d).edtMax[0]->setText("12"); },
                {{"MaxT", 12}}};
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> all = {
        // A depth of 4 m at entry 1; the rest follow the defaults upwards.
        {"StandardDepths", [] { platform::RegistryIniFile(kStore).WriteInteger("KV500StdDepth", "1", 4); },
         {{"StdDepth 1", 4}, {"StdDepth 33", 500}}, stdDepths,
         [] {
             loadStdTables();
             return stdDepths();
         },
         command("mnuChangeStdDepths"), [](QDialog& d) { typeCell(d, 32, "600"); }, {{"StdDepth 33", 600}}},
        // 20.125 is shown as 20.12, 18.333 as 18.33.
        {"StandardTemperatures",
         [] {
             platform::RegistryIniFile store(kStore);
             store.WriteString("KV500StdTemp", "1", "20.125");
             store.WriteString("KV500StdTemp", "2", "18.333");
         },
         {{"StdTemp 1", 20.125}, {"StdTemp 2", 18.333}, {"StdTemp 20", 1}}, stdTemps,
         [] {
             loadStdTables();
             return stdTemps();
         },
         command("mnuChangestandardtemperatures"), [](QDialog& d) { typeCell(d, 19, "0,5"); },
         {{"StdTemp 20", 0.5}}},
        // Increments of 0.15 and 2.25 are shown with one decimal.
        {"DepthSections",
         [] {
             platform::RegistryIniFile store(kStore);
             store.WriteString("KV500StdDepthSect", "Intv1", "0.15");
             store.WriteString("KV500StdDepthSect", "Intv2", "2.25");
             store.WriteString("KV500StdDepthSect", "Intv3", "12.5");
         },
         {{"Intv1", 0.15}, {"Min2", 5}, {"Intv2", 2.25}, {"Min3", 50}, {"Intv3", 12.5}}, depthSections,
         [] {
             loadStdTables();
             return depthSections();
         },
         command("mnuChangestandarddepthsections"),
         [](QDialog& d) { static_cast<TConfigSectionsDlg&>(d).Fields[TConfigSectionsLogic::fIntv3]->setText("20"); },
         {{"Intv3", 20}}},
        // The masking depth shows one decimal: 0.25 as 0.3.
        {"MaskingDepth", [] { platform::RegistryIniFile(kStore).WriteString("Options", "MinDybdeForslag", "0.25"); },
         {{"MinDepthSuggestion", 0.25}}, [] { return Values{{"MinDepthSuggestion", MinDepthSuggestion}}; },
         [] {
             platform::RegistryIniFile store(kStore);
             return Values{{"MinDepthSuggestion", readMainSettings(store).MinDepthSuggestion}};
         },
         command("Setminimumdepthmask1"),
         [](QDialog& d) { static_cast<TdlgSetMinDepthMask&>(d).Edit1->setText("0,5"); },
         {{"MinDepthSuggestion", 0.5}}},
        // Page setup shows the margins in centimetres with one decimal: 1.234
        // as 1.2, 1.25 as 1.2, 1.55 as 1.6.
        {"PageSetupMargins",
         [] {
             platform::RegistryIniFile store(kStore);
             store.WriteString("Margins", "Left", "1.234");
             store.WriteString("Margins", "Right", "1.25");
             store.WriteString("Margins", "Top", "2");
             store.WriteString("Margins", "Bottom", "1.55");
         },
         {{"Left", 12.34}, {"Right", 12.5}, {"Top", 20}, {"Bottom", 15.5}},
         [] { return margins(Form1->core.Settings.Margins); },
         [] {
             platform::RegistryIniFile store(kStore);
             return margins(readMainSettings(store).Margins);
         },
         command("mnuPagesetup"), [](QDialog&) { MarginDlg->edEdge[meBottom]->setText("2,5"); }, {{"Bottom", 25}}},
        // The limits show the decimals of their quantities (two here), the
        // depths one; a maximum depth of 0 is shown as "All".
        alerts("AlertLimitsAllDepths",
               {{"MaxDiffT", 1.125}, {"MaxT", 10.125}, {"MinO2", 55.555}, {"MinDepth", 0.25}, {"MaxDepth", 0}}),
        alerts("AlertLimitsDownTo12m",
               {{"MaxDiffO2", 2.005}, {"MaxT", 10.125}, {"MinDepth", 0.75}, {"MaxDepth", 12.34}}),
    };
    return all;
}

// Each value the seeded settings stand for, as `values` has it.
void expectStored(const Values& values, const Values& stored)
{
    for (const auto& [name, v] : stored) {
        ASSERT_EQ(values.count(name), 1u) << name;
        EXPECT_EQ(values.at(name), v) << name;
    }
}

class StoredNumbers : public guitest::ProgramWindow, public ::testing::WithParamInterface<std::size_t> {
protected:
    void SetUp() override
    {
        guitest::ProgramWindow::SetUp();
        c().seed();
        makeWindow();
    }
    void TearDown() override
    {
        guitest::ProgramWindow::TearDown();
        // The program-wide values the settings set, as a start on empty settings leaves them.
        StdDepths = DefaultStdDepths();
        StdTemps = DefaultStdTemps();
        DepthSections = DefaultDepthSections();
        MinDepthSuggestion = 0.2;
    }
    static const Case& c() { return cases()[GetParam()]; }
};

} // namespace

TEST_P(StoredNumbers, OkWithoutAChangeKeepsEveryValueBitForBit)
{
    const Values atStart = c().held();
    expectStored(atStart, c().stored);
    c().confirm({});
    EXPECT_EQ(c().held(), atStart) << "after OK";
    form.reset();
    EXPECT_EQ(c().nextStart(), atStart) << "at the next start";
}

TEST_P(StoredNumbers, OneEditedFieldChangesThatValueOnly)
{
    Values expected = c().held();
    expectStored(expected, c().stored);
    for (const auto& [name, v] : c().edited)
        expected[name] = v;
    c().confirm(c().edit);
    EXPECT_EQ(c().held(), expected) << "after OK";
    form.reset();
    EXPECT_EQ(c().nextStart(), expected) << "at the next start";
}

INSTANTIATE_TEST_SUITE_P(Dialogs, StoredNumbers, ::testing::Range<std::size_t>(0, cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) { return cases()[info.param].name; });
