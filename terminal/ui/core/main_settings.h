#pragma once
// The main window's settings: read from the settings store when the window is
// created (every value falls back to its default), the values written back
// when it is destroyed, the command-line switches, and the one-time copy of an
// older settings file into the store. No widgets here.
#include <array>
#include <cstdint>
#include <string>

#include "platform/registry_ini.h"
#include "terminal/data/settings_keys.h"

namespace kvui {

// The main settings key below the current user's hive.
inline constexpr const char* kSettingsRoot = kvdata::settings::StoreKey;

// Colours as stored: 0x00BBGGRR, or a system colour (0xFF000000 | index).
inline constexpr uint32_t clBtnFace = 0xFF00000Fu;
static_assert(static_cast<int32_t>(clBtnFace) == kvdata::settings::ColorDefaults[0]);

struct MainSettings {
    // Options
    double MinDepthSuggestion = 0.2;
    // RefInst
    int32_t RefInstPort = 1;
    // Comm: the instrument link
    int32_t InstBaud = 9600;
    bool ShowStartupText = true;
    std::string InstIPaddress = "10.0.0.1";
    int32_t InstTCPPort = 10000;
    std::array<std::string, 10> InstIpHistory;
    int32_t InstPort = 1;
    bool InstUseIP = false;
    bool InstUseHTTP = false;
    bool InstSavePW = false;
    std::string InstUsername;
    std::string InstPassword;
    std::string InstRadioAddr = "1234";
    bool InstRadioOn = false;
    bool InstXonXoff = true;
    char InstParity = 'e';
    int32_t InstWlen = 7;
    // AuxComm: the auxiliary link
    int32_t AuxPort = 0;
    int32_t AuxBaud = 9600;
    bool AuxSendUDP = false;
    std::string AuxIPaddress = "10.0.0.1";
    int32_t AuxUDPPort = 4001;
    bool GpsUdpOn = false;
    int32_t GpsUdpPort = 5000;
    std::array<std::string, 10> AuxIpHistory;
    char AuxParity = 'e';
    int32_t AuxWordLen = 8;
    // SonarParam
    int32_t SonarSourceID = 1;
    int32_t SonarDestID = 0;
    // Settings
    bool SaveGPS = false;
    bool OnlySelected = false;
    bool Average = true;
    bool Density = true;
    bool ShowCalcdensity = false;
    bool GPS = false;
    int32_t ExportLocale = 0;
    uint8_t OxygenUnit = 0;          // 0 mg/l, 1 ml/l, 2 µmol/kg, 3 µmol/l
    bool SecondTurbidityUnit = false; // NTU instead of FTU
    uint8_t DepthMode = 0;
    bool GraphPortrait = false;
    bool GraphSingle = false;
    bool KvHeading = true;
    std::string GpsHeader;  // Settings/GPSstringHeader (written back)
    int32_t SonarLineFormat = 0;  // Settings/SonarLineFormat (written by Setup's OK)
    // Directory
    std::string DataFolder;
    std::string CalRawFolder;
    // Margins in millimetres: left, right, top, bottom
    std::array<double, 4> Margins{10, 10, 10, 10};
    // Colors: LegendBackground, GraphBackground, Line, MultigraphPress, ...Sal,
    // ...Cond, ...Temp, ...Oxygen, ...Svel, ...Opt1, ...Opt2, ...OxMg, ...Sigt
    std::array<uint32_t, 13> GraphColors{};
    bool DateGridVisible = false;
    // Lx350: fnStnNo, fnStnName, fnChannelNo, fnInstType, fnInstNo, fnDateTime
    std::array<bool, 6> Lx350NameParts{true, true, true, true, true, true};
    std::string Lx350FilePath;
    // Modem
    int32_t IriHsBufMax = 500;
    int32_t IriHsDelay = 1000;
    std::string ModemInit1 = kvdata::settings::ModemInitString1.Text;
    std::string ModemInit2 = kvdata::settings::ModemInitString2.Text;
    bool FixBaud1 = false;
    bool FixBaud2 = true;
    int32_t ModemType = 0;
    // eMail
    std::string SmtpHost;
    std::string MailSender;
    std::string MailRecipients;
    std::string MailSubject = kvdata::settings::eMailSubject.Text;
    // Options: live derived values
    bool DisplayCalc = false;
    bool APfromInst = false;
    double CalcBarPressHg = 760;
    double CalcSal = 35;

    MainSettings();
};

// Reads every setting of the main window, in the order of its creation, and
// writes Settings/KvHeading back with the value read (when the store does not
// hold exactly that value already, so a start with nothing changed writes
// nothing). The standard tables and
// their switches are the data layer's (LoadStdTables, LoadStdTableSwitches).
MainSettings readMainSettings(platform::RegistryIniFile& store);

// A parity setting's letter: its first letter when one of E N O (either case), else 'e'.
char parityLetter(const std::string& text);

// The stored OxUnit value and OxygenUnit, both ways.
uint8_t oxygenUnitFromSetting(int32_t v);
int32_t oxygenUnitSetting(uint8_t unit);

// What the main window writes back when it is destroyed; the caller fills the
// values that live in controls and links.
struct WriteBack {
    std::array<std::string, 10> InstIpHistory;
    std::array<std::string, 10> AuxIpHistory;
    int32_t RefInstPort = 1;
    std::string InstIPaddress;
    int32_t InstTCPPort = 0;
    std::string AuxIPaddress;
    int32_t AuxUDPPort = 0;
    std::string GpsHeader;
    std::string DataFolder;
    std::string CalRawFolder;
    bool Density = true;
    bool SaveGPS = false;
    bool OnlySelected = false;
    bool Average = true;
    bool GPS = false;
    bool DepthInMeters = false;
    bool AvgInStdDepthSect = false;
    bool ShowDypSectSnitt = false;
    int32_t StdDypAvgMax = 0;
    int32_t StdDypAvgTime = 30;
    uint8_t DepthMode = 0;
    int32_t ExportLocale = 0;
    uint8_t OxygenUnit = 0;
    bool SecondTurbidityUnit = false;
};
void writeMainSettings(platform::RegistryIniFile& store, const WriteBack& w);

// The first command-line parameter's switches.
struct Switches {
    bool autoDownloadDebugGiven = false;  // AUTODOWNDEBUG: the value is stored
    bool autoDownloadDebug = false;
    bool debugButtons = false;            // DEBUG
    bool fast = false;                    // FAST: memo terminal for this run
};
Switches parseSwitches(const std::string& firstParam);

// Applies the switches to the machine-wide and user values under
// Software\QRX: stores or reads AutoDownloadDebug, decides FastPC.
struct SwitchResult {
    bool autoDownloadDebug = false;
    bool fastPC = false;
    bool debugButtons = false;
};
SwitchResult applySwitches(const Switches& sw);

// Copies an older settings file, section by section and value by value as
// text, into Software\QRX\<name>, when that key does not exist yet. The file
// is <name>.ini in `folder` (the user's configuration folder by default).
// Returns the number of values copied.
int CopyIniToRegistry(const std::string& name, const std::string& folder = {});

// Where the older settings file is looked for.
std::string legacyIniFolder();

} // namespace kvui
