// Saved settings through a whole run of the program's window: every setting
// of the program's table of settings that lives in the settings store, seeded
// in the settings file with a value other than its default, survives a start,
// the first activation, each settings dialog confirmed with OK unchanged and
// the exit; and the sonar line format kept in the settings is the one the
// communication dialog shows and keeps.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/inifile.h"
#include "platform/settings.h"
#include "platform/serial.h"
#include "support/temp_dir.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/seawater.h"
#include "terminal/data/selection.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/settings_keys.h"
#include "terminal/data/std_depths.h"
#include "terminal/data/std_tables.h"
#include "terminal/ui/comm/comm_param_dlg.h"
#include "terminal/ui/core/receive_state.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/download/download_dlg.h"
#include "terminal/ui/forms.h"
#include "terminal/ui/gui_helpers.h"
#include "terminal/ui/main_window.h"

using namespace kvdata;
using namespace kvcomm;

using namespace kvui;

namespace {

namespace fs = std::filesystem;
using platform::ValueKind;

const char kRoot[] = "\\Software\\QRX\\RaVezed";

// One saved setting: where it lives, its kind and a value other than its
// default, in the form the program itself writes it; and its entry in the
// program's table of settings.
struct SavedSetting {
    std::string section;
    std::string key;
    ValueKind kind;
    int32_t number = 0;
    std::string text;
    const settings::TKey* entry = nullptr;
};

SavedSetting number(const std::string& section, const std::string& key, int32_t v)
{
    return {section, key, ValueKind::Integer, v, {}};
}

// The same for member i of a table entry (0 for a single value), under the
// name the program writes.
SavedSetting number(const settings::TKey& k, int i, int32_t v)
{
    return {k.Section, WriteName(k, i), ValueKind::Integer, v, {}, &k};
}
SavedSetting flag(const settings::TKey& k, int i, bool v) { return number(k, i, v ? 1 : 0); }
SavedSetting text(const settings::TKey& k, int i, const std::string& v)
{
    return {k.Section, WriteName(k, i), ValueKind::String, 0, v, &k};
}

// Settings of the store the run leaves at their defaults, and why.
const std::pair<const settings::TKey*, const char*> kNotVaried[] = {
    {&settings::CommUseIP, "the instrument link would be a network link, opened during the run"},
    {&settings::AuxCommGpsUdpOn, "GPS datagrams would be listened for during the run"},
};

// Settings the communication dialog's OK writes only when the user changed
// the link they belong to (or, for the auxiliary link's address, when it
// sends UDP or is a network link), or the edit that shows them, and the
// masking depth, which its dialog's OK writes only when its edit changed, so
// that a run confirming them unchanged writes them not.
const settings::TKey* const kWrittenWhenChanged[] = {
    &settings::CommUseHTTP,   &settings::CommSavePW,    &settings::CommUsername,   &settings::CommPassword,
    &settings::CommKv500Baud, &settings::AuxCommPort,   &settings::AuxCommUseIP,   &settings::AuxCommAuxBaud,
    &settings::AuxCommAuxParity, &settings::AuxCommAuxWordLen, &settings::OptionsCalcBarPressHg,
    &settings::OptionsCalcSal, &settings::OptionsMinDybdeForslag,
};

// Whether a confirmed run writes the setting whatever it holds: at the exit,
// or by the OK of a settings dialog.
bool writtenByTheRun(const settings::TKey& k)
{
    if (std::find(std::begin(kWrittenWhenChanged), std::end(kWrittenWhenChanged), &k) != std::end(kWrittenWhenChanged))
        return false;
    return (k.WrittenBy & (settings::wbExit | settings::wbDialog)) != 0;
}

// A setting that needs a valid value of its own: what it takes, in the form
// its writer writes it. `folder` is an existing folder for the folder settings.
std::optional<SavedSetting> specific(const settings::TKey& k, int i, const std::string& folder)
{
    using namespace kvdata::settings;
    const auto is = [&](const TKey& e) { return &k == &e; };
    // Speeds, parities and data bits the communication dialog lists.
    if (is(CommKv500Baud))
        return number(k, i, 4800);
    if (is(CommKv500Parity))
        return text(k, i, "n");
    if (is(AuxCommAuxBaud))
        return number(k, i, 19200);
    if (is(AuxCommAuxParity))
        return text(k, i, "o");
    if (is(AuxCommAuxWordLen))
        return number(k, i, 7);
    // The auxiliary link's port is read from UDPPort; the dialog writes it back as TCPPort.
    if (is(AuxCommUDPPort) || is(AuxCommTCPPort))
        return number(k, i, 4002);
    // Four characters, as the dialog keeps the address.
    if (is(CommInstRadioAddr))
        return text(k, i, "0042");
    // One of the sentences the dialog lists.
    if (is(SettingsGPSstringHeader))
        return text(k, i, "GPRMC");
    // A depth mode other than pressure, which keeps the metres switch on.
    if (is(SettingsDepthType))
        return number(k, i, 2);
    // Folders that exist.
    if (is(DirectoryKv500))
        return text(k, i, folder);
    if (is(DirectoryCalRaw))
        return text(k, i, folder + "/raw");
    if (is(Lx350FilePath))
        return text(k, i, folder + "/lx350");
    // Numbers as their dialogs write them.
    if (is(OptionsCalcBarPressHg))
        return text(k, i, "750.50");
    if (is(OptionsCalcSal))
        return text(k, i, "34.50");
    if (is(MarginsEdges))
        return text(k, i, std::array{"1.5", "2.0", "2.5", "3.0"}[i]);
    // Rising standard depths 4, 8, ..., 132 m; falling standard temperatures
    // 25.50, 24.50, ..., 6.50 °C.
    if (is(StdDepthValues))
        return number(k, i, 4 * (i + 1));
    if (is(StdTempValues))
        return text(k, i, std::to_string(25 - i) + ".50");
    // Depth sections 2 and 3 from 10 and 100 m, increments 0.5, 2 and 20 m.
    if (is(DepthSectMin))
        return number(k, i, std::array{10, 100}[i]);
    if (is(DepthSectIntv))
        return text(k, i, std::array{"0.5", "2.0", "20.0"}[i]);
    return std::nullopt;
}

// A value other than the default, by the entry's type: a number one more, the
// other Boolean, a text of its own, a number text one more in as many
// decimals.
SavedSetting varied(const settings::TKey& k, int i)
{
    using settings::TType;
    const int32_t n = k.Integers ? k.Integers[i] : k.Integer;
    switch (k.Type) {
    case TType::Integer: return number(k, i, n + 1);
    case TType::Boolean: return flag(k, i, n == 0);
    case TType::Text: return text(k, i, ReadName(k, i) + " as kept");
    case TType::NumberText: {
        double v = 0;
        EXPECT_TRUE(platform::TextToFloatEither(k.Text, v)) << k.Section << "/" << ReadName(k, i);
        const std::string d = k.Text;
        const std::size_t point = d.find('.');
        return text(k, i, FormatFixed(v + 1, point == std::string::npos ? 0 : static_cast<int>(d.size() - point - 1)));
    }
    case TType::FloatAsFound: break;
    }
    ADD_FAILURE() << k.Section << "/" << ReadName(k, i) << ": no value of its type in the settings store";
    return number(k, i, 0);
}

// Every setting of the program's settings store (the program's table of
// settings walked in its order), each with a value other than its default:
// the ones written back at exit, by a settings dialog or at start, and the
// ones only read, which nothing may lose either. Kept outside this store,
// and so not here: the alert settings and the values directly under
// Software\QRX.
std::vector<SavedSetting> savedSettings(const std::string& folder)
{
    std::vector<SavedSetting> t;
    for (const settings::TKey* k : settings::Table()) {
        if (k->Place != settings::TPlace::Store)
            continue;
        if (std::any_of(std::begin(kNotVaried), std::end(kNotVaried), [&](const auto& n) { return n.first == k; }))
            continue;
        for (int i = 0; i < k->Count; ++i)
            t.push_back(specific(*k, i, folder).value_or(varied(*k, i)));
    }
    return t;
}

void seed(const std::vector<SavedSetting>& table)
{
    platform::Registry r;
    for (const SavedSetting& s : table) {
        ASSERT_TRUE(r.openKey(std::string(kRoot) + "\\" + s.section, true)) << s.section;
        if (s.kind == ValueKind::Integer)
            r.writeInteger(s.key, s.number);
        else
            r.writeString(s.key, s.text);
    }
    ASSERT_TRUE(r.flush());
}

// What the settings file holds for a setting, in the table's own terms.
std::string stored(const std::string& section, const std::string& key)
{
    platform::Registry r;
    if (!r.openKeyReadOnly(std::string(kRoot) + "\\" + section))
        return "(no section)";
    const platform::Registry::Value v = r.readValue(key);
    switch (v.kind) {
    case ValueKind::Integer: return "dword " + std::to_string(v.integer);
    case ValueKind::String: return "text \"" + v.text + "\"";
    case ValueKind::Binary: return "binary";
    case ValueKind::None: break;
    }
    return "(missing)";
}

std::string expected(const SavedSetting& s)
{
    return s.kind == ValueKind::Integer ? "dword " + std::to_string(s.number) : "text \"" + s.text + "\"";
}

// The modal dialog that a command brought up, and how it went.
struct Confirmed {
    std::string dialog;     // its object name; empty when none came up
    bool ok = false;        // it had an OK button, which was clicked (or `act` ran)
    bool closed = false;    // and that closed it
};

class SavedSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        startFolder = fs::current_path();
        // A machine without serial ports: the configured ones are not present.
        platform::setSerialSysRoot(noPorts.str());
        RecordsLoaded = false;
        ExtensionBinding::instance().resetForTests();
        ExtensionBinding::instance().setFolder(noExtension.str());
    }
    void TearDown() override
    {
        form.reset();
        fs::current_path(startFolder);
        platform::setSerialSysRoot("/");
        // The program-wide values the settings set, as a start on empty settings leaves them.
        StdDepths = DefaultStdDepths();
        StdTemps = DefaultStdTemps();
        DepthSections = DefaultDepthSections();
        AvgInStdDepthSect = ShowDypSectSnitt = CalcDensity = UseGpsPos = false;
        StdDypAvgMax = 0;
        StdDypAvgTime = 30;
        DepthMode = 0;
        DensityMode = 2;
        OxygenUnit = 0;
        TurbidityUnitNTU = false;
        ParamDescriptors[piTurbidity] = ParamDescriptors[piTurbidityFTU];
        MinDepthSuggestion = 0.2;
        ExportDateTimeFormat = 0;
        IriHsBufMax = 500;
        IriHsDelay = 1000;
        ExtensionBinding::instance().resetForTests();
    }

    // The window as the program builds it, up to its first activation.
    void start()
    {
        form = std::make_unique<TForm1>(std::vector<std::string>{}, TForm1::Options{&timers});
        CreateForms(form.get());
        InstallProgramCommands(*form);
        form->show();
        form->activateWindow();
        QApplication::processEvents();
        if (form->core.FirstActivation)
            form->FormActivate();
        ASSERT_FALSE(form->core.FirstActivation);
    }
    // Every setting of savedSettings seeded in the settings file.
    std::vector<SavedSetting> seededSettings()
    {
        const std::vector<SavedSetting> table = savedSettings(dir.str());
        fs::create_directories(dir.path() / "raw");
        fs::create_directories(dir.path() / "lx350");
        seed(table);
        for (const SavedSetting& s : table)
            EXPECT_EQ(stored(s.section, s.key), expected(s)) << s.section << "/" << s.key << " as seeded";
        return table;
    }

    // A run of the window: its start, `afterStart`, each settings dialog
    // opened by its command and confirmed unchanged, and the exit.
    void runConfirmingEachSettingsDialog(const std::function<void()>& afterStart = {})
    {
        start();
        if (afterStart)
            afterStart();
        form->SetPage(2);
        const std::vector<std::pair<std::string, std::string>> dialogs = {
            {"btnCommSetup", "TCommParamDlg"},
            {"mnuShowDepth", "dlgDepthType"},
            {"Selectoxygenunit1", "dlgOxUnit"},
            {"Selectturbidityunit1", "dlgTurbUnit"},
            {"Graphsettings1", "dlgColor"},
            {"Setminimumdepthmask1", "dlgSetMinDepthMask"},
            {"Exportfiledatetimeformat1", "TdlgExportDateTime"},
            {"mnuPagesetup", "MarginDlg"},
            {"mnuChangeStdDepths", "TDypDialog"},
            {"mnuChangestandardtemperatures", "TStdTempDialog"},
            {"mnuChangestandarddepthsections", "TConfigSectionsDlg"},
            {"mnuShowDypSectSnitt", "TdlgMultiPassSetup"},
        };
        for (const auto& [command, dialog] : dialogs) {
            SCOPED_TRACE(command);
            const Confirmed c = choose(command);
            EXPECT_EQ(c.dialog, dialog);
            EXPECT_TRUE(c.ok) << "no OK button";
            EXPECT_TRUE(c.closed) << "OK left the dialog up";
        }
        leave();
    }

    // File/Exit, and the window gone as at the program's end.
    void leave()
    {
        form->mnuExit->trigger();
        QApplication::processEvents();
        form.reset();
    }

    // Chooses a menu item or button of the window; `act` runs on the modal
    // dialog it brings up (by default: OK clicked, nothing changed).
    Confirmed choose(const std::string& command, std::function<void(QDialog&)> act = {})
    {
        Confirmed c;
        QDialog* handled = nullptr;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            if (d == handled) {
                // Still up after its OK: closed here so the run goes on.
                c.closed = false;
                d->reject();
                return;
            }
            if (handled)
                return;
            handled = d;
            c.dialog = d->objectName().toStdString();
            c.closed = true;
            if (act) {
                act(*d);
                c.ok = true;
                return;
            }
            c.ok = clickOk(*d);
            if (!c.ok)
                d->reject();
        });
        poll.start(5);
        const QString name = QString::fromStdString(command);
        if (auto* a = form->findChild<QAction*>(name)) {
            EXPECT_TRUE(a->isEnabled()) << command;
            a->trigger();
        } else if (auto* b = form->findChild<QAbstractButton*>(name)) {
            EXPECT_TRUE(b->isEnabled()) << command;
            b->click();
        } else {
            ADD_FAILURE() << "no command " << command;
        }
        poll.stop();
        QApplication::processEvents();
        return c;
    }
    static bool clickOk(QDialog& d)
    {
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->isVisible() && b->isEnabled() && QString(b->text()).remove('&') == "OK") {
                b->click();
                return true;
            }
        return false;
    }

    kvtest::TempDir dir;
    kvtest::TempDir noPorts{"kv-noports"};
    kvtest::TempDir noExtension{"kv-noext"};
    fs::path startFolder;
    guitest::NoTimers timers;
    std::unique_ptr<TForm1> form;
};

// Every saved setting reads back as it was after a run in which the user
// confirmed each settings dialog without changing anything.
TEST_F(SavedSettings, EverySettingSurvivesARunWithEachDialogConfirmedUnchanged)
{
    const std::vector<SavedSetting> table = seededSettings();
    runConfirmingEachSettingsDialog();
    for (const SavedSetting& s : table)
        EXPECT_EQ(stored(s.section, s.key), expected(s)) << s.section << "/" << s.key;
}

// Every setting the run writes back (at the exit or by a settings dialog's
// OK) is written by the run itself: emptied from the store once the window
// has read it, it is there again, with its value, after the run.
TEST_F(SavedSettings, EverySettingWrittenBackIsWrittenAgainByTheRun)
{
    const std::vector<SavedSetting> table = seededSettings();
    runConfirmingEachSettingsDialog([&] {
        platform::Registry r;
        for (const SavedSetting& s : table) {
            if (r.openKey(std::string(kRoot) + "\\" + s.section, false)) {
                r.deleteValue(s.key);
                r.closeKey();
            }
        }
        ASSERT_TRUE(r.flush());
        ASSERT_NE(stored(table.front().section, table.front().key), expected(table.front()));
    });
    int written = 0;
    for (const SavedSetting& s : table) {
        if (!writtenByTheRun(*s.entry))
            continue;
        ++written;
        EXPECT_EQ(stored(s.section, s.key), expected(s)) << s.section << "/" << s.key;
    }
    EXPECT_GT(written, 100);
}

// The sonar line format kept in the settings is the one the communication
// dialog shows; Setup's OK keeps it, Cancel leaves it, and the download
// dialog's live output uses it.
TEST_F(SavedSettings, TheSonarLineFormatIsShownAndKeptThroughSetup)
{
    seed({number("Settings", "SonarLineFormat", 3)});
    start();
    form->SetPage(2);
    ASSERT_TRUE(DownloadDlg);
    EXPECT_EQ(DownloadDlg->Session().Sonar.SonarFormat, 3);

    const auto shows = [](int index, const char* name) {
        return [index, name](QDialog& d) {
            auto* box = d.findChild<QComboBox*>("cbSonarFormat");
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->currentIndex(), index);
            EXPECT_EQ(box->currentText().toStdString(), name);
        };
    };
    // OK without a change.
    Confirmed c = choose("btnCommSetup", [&](QDialog& d) {
        shows(3, "Simrad multibeams 1")(d);
        EXPECT_TRUE(clickOk(d));
    });
    EXPECT_EQ(c.dialog, "TCommParamDlg");
    EXPECT_EQ(stored("Settings", "SonarLineFormat"), "dword 3");
    EXPECT_EQ(DownloadDlg->Session().Sonar.SonarFormat, 3);
    // Another format chosen and cancelled: the next showing has the kept one.
    choose("btnCommSetup", [](QDialog& d) {
        d.findChild<QComboBox*>("cbSonarFormat")->setCurrentIndex(5);
        d.reject();
    });
    choose("btnCommSetup", [&](QDialog& d) {
        shows(3, "Simrad multibeams 1")(d);
        EXPECT_TRUE(clickOk(d));
    });
    leave();

    const std::string file = kvtest::readFileBytes(platform::settingsFilePath(platform::Hive::CurrentUser));
    EXPECT_NE(file.find("\"SonarLineFormat\"=dword:00000003"), std::string::npos) << file;
}

} // namespace
