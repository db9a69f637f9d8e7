// Saved settings through a whole run of the program's window: every setting
// written back at exit, and every one the settings dialogs write, seeded in
// the settings file with a value other than its default, survives a start,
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

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "platform/serial.h"
#include "support/temp_dir.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/seawater.h"
#include "terminal/data/selection.h"
#include "terminal/data/sensor_mask.h"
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
// default, in the form the program itself writes it.
struct SavedSetting {
    std::string section;
    std::string key;
    ValueKind kind;
    int32_t number = 0;
    std::string text;
};

SavedSetting number(const std::string& section, const std::string& key, int32_t v)
{
    return {section, key, ValueKind::Integer, v, {}};
}
SavedSetting flag(const std::string& section, const std::string& key, bool v)
{
    return {section, key, ValueKind::Integer, v ? 1 : 0, {}};
}
SavedSetting text(const std::string& section, const std::string& key, const std::string& v)
{
    return {section, key, ValueKind::String, 0, v};
}

// The settings of the terminal program's main settings key that are written
// back at exit or by the settings dialogs, each with a value other than its
// default. `folder` is an existing folder for the folder settings.
std::vector<SavedSetting> savedSettings(const std::string& folder)
{
    std::vector<SavedSetting> t = {
        // Written back at exit.
        number("RefInst", "Port", 3),
        text("Comm", "IP", "10.1.2.3"),
        number("Comm", "TCPPort", 10001),
        text("AuxComm", "IP", "10.4.5.6"),
        number("AuxComm", "UDPPort", 4002),
        text("Settings", "GPSstringHeader", "GPRMC"),
        text("Directory", "Kv500", folder),
        text("Directory", "CalRaw", folder + "/raw"),
        flag("Settings", "Density", false),
        flag("Settings", "SaveGPS", true),
        flag("Settings", "SaveWithGPS", true),
        flag("Settings", "OnlySelected", true),
        flag("Settings", "Average", false),
        flag("Settings", "GPS", true),
        flag("Settings", "DepthInMeters", true),
        flag("Settings", "AvgInStdDepthSect", true),
        flag("Settings", "ShowDypSectSnitt", true),
        number("Settings", "StdDypAvgMax", 200),
        number("Settings", "StdDypAvgTime", 15),
        number("Settings", "DepthType", 2),
        number("Settings", "ExportLocale", 2),
        number("Settings", "OxUnit", 3),
        number("Settings", "TurbUnit", 2),
        // The communication dialog.
        number("SonarParam", "SourceID", 5),
        number("SonarParam", "DestID", 7),
        number("Settings", "SonarLineFormat", 3),
        number("Comm", "Port", 2),
        number("Comm", "Kv500Baud", 4800),
        text("Comm", "Kv500Parity", "n"),
        flag("Comm", "Kv500XonXoff", false),
        flag("Comm", "RadioDongleOn", true),
        text("Comm", "InstRadioAddr", "0042"),
        number("Comm", "ShowStartupText", 0),
        flag("Comm", "UseHTTP", true),
        flag("Comm", "SavePw", true),
        text("Comm", "Username", "crew"),
        text("Comm", "Password", "deck"),
        number("AuxComm", "Port", 4),
        number("AuxComm", "AuxBaud", 19200),
        text("AuxComm", "AuxParity", "o"),
        number("AuxComm", "AuxWordLen", 7),
        number("AuxComm", "GpsUdpPort", 5001),
        flag("AuxComm", "SendUDP", true),
        flag("Lx350", "fnStnNo", false),
        flag("Lx350", "fnStnName", true),
        flag("Lx350", "fnChannelNo", false),
        flag("Lx350", "fnInstType", true),
        flag("Lx350", "fnInstNo", false),
        flag("Lx350", "fnDateTime", false),
        text("Lx350", "FilePath", folder + "/lx350"),
        text("Modem", "InitString1", "ATZ&F"),
        text("Modem", "InitString2", "AT+CBST=71,0,1\r\nAT+COPS=2"),
        flag("Modem", "FixBaud1", true),
        flag("Modem", "FixBaud2", false),
        number("Modem", "IriHsBufMax", 800),
        number("Modem", "IriHsDelay", 1500),
        number("Modem", "Type", 1),
        text("eMail", "SMTP", "smtp.example.org"),
        text("eMail", "Sender", "Survey crew <crew@example.org>"),
        text("eMail", "Recipients", "Office <office@example.org>, Lab <lab@example.org>"),
        text("eMail", "Subject", "Cast report"),
        flag("Options", "DisplayCalc", true),
        flag("Options", "APfromInst", true),
        text("Options", "CalcBarPressHg", "750.50"),
        text("Options", "CalcSal", "34.50"),
        // The option dialogs and page setup.
        text("Options", "MinDybdeForslag", "1.5"),
        number("Colors", "LegendBackground", 0xC0FFC0),
        number("Colors", "GraphBackground", 0xFFFFFF),
        number("Colors", "Line", 0x008000),
        number("Colors", "MultigraphPress", 0x0000FF),
        number("Colors", "MultigraphSal", 0x00FF00),
        number("Colors", "MultigraphCond", 0x000080),
        number("Colors", "MultigraphTemp", 0x800000),
        number("Colors", "MultigraphOxygen", 0x808000),
        number("Colors", "MultigraphSvel", 0x008080),
        number("Colors", "MultigraphOpt1", 0x404040),
        number("Colors", "MultigraphOpt2", 0xC0C0C0),
        number("Colors", "MultigraphOxMg", 0x000040),
        number("Colors", "MultigraphSigT", 0x400000),
        text("Margins", "Left", "1.5"),
        text("Margins", "Right", "2.0"),
        text("Margins", "Top", "2.5"),
        text("Margins", "Bottom", "3.0"),
        flag("Settings", "GraphPortrait", true),
        flag("Settings", "GraphSingle", true),
        flag("Settings", "KvHeading", false),
        // The standard depth sections.
        text("KV500StdDepthSect", "Intv1", "0.5"),
        text("KV500StdDepthSect", "Intv2", "2.0"),
        text("KV500StdDepthSect", "Intv3", "20.0"),
        number("KV500StdDepthSect", "Min2", 10),
        number("KV500StdDepthSect", "Min3", 100),
        flag("KV500StdDepthSect", "Active2", true),
        flag("KV500StdDepthSect", "Active3", false),
        // Read at start only.
        flag("Settings", "ShowCalcdensity", true),
        flag("Chart", "DateGridVisible", true),
        // Left at their defaults, as they would open network links during
        // the run: Comm/UseIP, AuxComm/GpsUdpOn.
    };
    const char* const letters = "abcdefghij";
    for (int i = 0; i < 10; ++i) {
        t.push_back(text("Comm", std::string("IP") + letters[i], "10.1.2." + std::to_string(10 + i) + ":10001"));
        t.push_back(text("AuxComm", std::string("IP") + letters[i], "10.4.5." + std::to_string(10 + i) + ":4002"));
    }
    // Standard depths 4, 8, ..., 132 m; standard temperatures 25.50, 24.50, ..., 6.50 °C.
    for (int n = 1; n <= StdDepthCount; ++n)
        t.push_back(number("KV500StdDepth", std::to_string(n), 4 * n));
    for (int n = 1; n <= StdTempCount; ++n)
        t.push_back(text("KV500StdTemp", std::to_string(n), std::to_string(26 - n) + ".50"));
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
    const std::vector<SavedSetting> table = savedSettings(dir.str());
    fs::create_directories(dir.path() / "raw");
    fs::create_directories(dir.path() / "lx350");
    seed(table);
    for (const SavedSetting& s : table)
        ASSERT_EQ(stored(s.section, s.key), expected(s)) << s.section << "/" << s.key << " as seeded";

    start();
    form->SetPage(2);
    // The settings dialogs, each opened by its command and confirmed unchanged.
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

    for (const SavedSetting& s : table)
        EXPECT_EQ(stored(s.section, s.key), expected(s)) << s.section << "/" << s.key;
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
