#pragma once
// The terminal program's settings, each value defined once: the key it lives
// in, its name, its type, its default and who writes it back, with the typed
// reads and writes through which every caller names it.
//
// The entries below are listed again, in the same order, by Table(): the main
// window's settings as it reads them at creation (the standard tables and the
// option dialogs' values among them) and writes them at its end, the values
// directly under Software\QRX, the communication dialog's own, the alert
// settings, then the selection dialog's, the exports' and the call list's. A
// family (the IP history, the colours, the margins, the communication-unit
// name parts, the standard-table rows) is one entry that names each member.
// Per-set .INI files are not settings: their sections and keys are in
// terminal/data/set_ini.h.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform {
class Registry;
class RegistryIniFile;
} // namespace platform

namespace kvdata {

class TqrRegistry;

namespace settings {

// The settings store (a section is a subkey of it) below the current user's
// hive, its parent, and the machine's 32-bit view, which holds an
// administrator's alert settings when the machine has one.
inline constexpr const char* StoreName = "RaVezed";
inline constexpr const char* StoreKey = "Software\\QRX\\RaVezed";
inline constexpr const char* QrxKey = "Software\\QRX";
inline constexpr const char* Wow6432Key = "Software\\Wow6432Node";

enum class TPlace : uint8_t {
    Store,   // a section of the settings store
    Qrx,     // directly under Software\QRX (no section)
    Alerts,  // the alert settings' key: the store's section AlertParameters, under the
             // machine instead when the program runs as the administrator
};

enum class TType : uint8_t {
    Integer,       // a 32-bit integer
    Boolean,       // an integer, nonzero true; written as 0 or 1
    Text,          // a string
    NumberText,    // a number kept as a string ("0.2"; "." or "," as the separator)
    FloatAsFound,  // a double: an 8-byte binary value, or a string where the stored value is one
};

// Who writes a value back (flags); none: the program only reads it.
enum TWrittenBy : uint8_t {
    wbNone = 0,
    wbStart = 1,    // the main window's creation
    wbExit = 2,     // the main window's end
    wbDialog = 4,   // the OK of a settings dialog (communication, option and standard-table dialogs)
    wbCommand = 8,  // another command or dialog (alert set-up, export, selection, call list)
};

struct TKey {
    TPlace Place = TPlace::Store;
    const char* Section = "";
    // A single value's name; a numbered family's prefix.
    const char* Name = "";
    TType Type = TType::Integer;
    uint8_t WrittenBy = wbNone;
    int32_t Integer = 0;         // the default of an Integer or a Boolean
    const char* Text = "";       // the default of a Text or a NumberText
    double Float = 0;            // the default of a FloatAsFound
    // Set when the default depends on another setting or on the program's
    // folders: it says which, the table's default is not used, and the caller
    // supplies the default.
    const char* DefaultFrom = nullptr;
    // Set when the writes spell the name otherwise (in letter case only; names
    // match without regard to case). Both spellings are kept as they were.
    const char* WriteName = nullptr;
    // A family: Count values that differ in their names only, Names[i] (and
    // WriteNames[i] when the writes spell them otherwise) or Name followed by
    // the number First + i; Integers[i] the default of each, where they differ.
    int Count = 1;
    const char* const* Names = nullptr;
    const char* const* WriteNames = nullptr;
    int First = 0;
    const int32_t* Integers = nullptr;

    bool IsFamily() const { return Names != nullptr || First != 0; }
};

// The entries by type, so that each read and write takes the value's own type.
struct TIntegerKey : TKey {};
struct TBooleanKey : TKey {};
struct TTextKey : TKey {};
// Stored and read as a text; the caller reads the number from it.
struct TNumberTextKey : TTextKey {};
struct TFloatKey : TKey {};

template <class K> constexpr K MakeKey(const char* Section, const char* Name, TType Type, uint8_t By)
{
    K k{};
    k.Section = Section;
    k.Name = Name;
    k.Type = Type;
    k.WrittenBy = By;
    return k;
}
constexpr TIntegerKey IntegerKey(const char* Section, const char* Name, int32_t Default, uint8_t By)
{
    auto k = MakeKey<TIntegerKey>(Section, Name, TType::Integer, By);
    k.Integer = Default;
    return k;
}
constexpr TBooleanKey BooleanKey(const char* Section, const char* Name, bool Default, uint8_t By)
{
    auto k = MakeKey<TBooleanKey>(Section, Name, TType::Boolean, By);
    k.Integer = Default ? 1 : 0;
    return k;
}
constexpr TTextKey TextKey(const char* Section, const char* Name, const char* Default, uint8_t By)
{
    auto k = MakeKey<TTextKey>(Section, Name, TType::Text, By);
    k.Text = Default;
    return k;
}
constexpr TNumberTextKey NumberTextKey(const char* Section, const char* Name, const char* Default, uint8_t By)
{
    auto k = MakeKey<TNumberTextKey>(Section, Name, TType::NumberText, By);
    k.Text = Default;
    return k;
}
constexpr TFloatKey FloatKey(const char* Section, const char* Name, double Default, uint8_t By)
{
    auto k = MakeKey<TFloatKey>(Section, Name, TType::FloatAsFound, By);
    k.Float = Default;
    return k;
}

template <class K> constexpr K In(TPlace Place, K k)
{
    k.Place = Place;
    return k;
}
template <class K> constexpr K DefaultFrom(const char* What, K k)
{
    k.DefaultFrom = What;
    return k;
}
template <class K> constexpr K WrittenAs(const char* Name, K k)
{
    k.WriteName = Name;
    return k;
}
template <class K, std::size_t N> constexpr K Members(const char* const (&Names)[N], K k)
{
    k.Names = Names;
    k.Count = static_cast<int>(N);
    return k;
}
template <class K> constexpr K Numbered(int First, int Count, K k)
{
    k.First = First;
    k.Count = Count;
    return k;
}
template <class K> constexpr K ReadOnly(K k)
{
    k.WrittenBy = wbNone;
    return k;
}

// ---- The main window's settings, as it reads them at creation ------------------------------

inline constexpr auto OptionsMinDybdeForslag = NumberTextKey("Options", "MinDybdeForslag", "0.2", wbDialog);
inline constexpr auto RefInstPort = IntegerKey("RefInst", "Port", 1, wbExit | wbDialog);
inline constexpr auto CommKv500Baud = IntegerKey("Comm", "Kv500Baud", 9600, wbDialog);
inline constexpr auto CommShowStartupText = BooleanKey("Comm", "ShowStartupText", true, wbDialog);
inline constexpr auto CommIP = TextKey("Comm", "IP", "10.0.0.1", wbExit | wbDialog);
inline constexpr auto CommTCPPort = IntegerKey("Comm", "TCPPort", 10000, wbExit | wbDialog);
inline constexpr const char* IpHistoryNames[10] = {"IPa", "IPb", "IPc", "IPd", "IPe",
                                                   "IPf", "IPg", "IPh", "IPi", "IPj"};
inline constexpr auto CommIpHistory = Members(IpHistoryNames, TextKey("Comm", "", "", wbExit));
inline constexpr auto CommPort = IntegerKey("Comm", "Port", 1, wbDialog);
inline constexpr auto CommUseIP = BooleanKey("Comm", "UseIP", false, wbDialog);
inline constexpr auto CommUseHTTP = BooleanKey("Comm", "UseHTTP", false, wbDialog);
// Read as SavePW, written by the communication dialog as SavePw.
inline constexpr auto CommSavePW = WrittenAs("SavePw", BooleanKey("Comm", "SavePW", false, wbDialog));
inline constexpr auto CommUsername = TextKey("Comm", "Username", "", wbDialog);
inline constexpr auto CommPassword = TextKey("Comm", "Password", "", wbDialog);
inline constexpr auto CommInstRadioAddr = TextKey("Comm", "InstRadioAddr", "1234", wbDialog);
// The radio dongle's switch, written by the communication dialog as
// RadioDongleOn; a store without it keeps the value of the older name
// InstRadioOn, which nothing writes.
inline constexpr auto CommRadioDongleOn = BooleanKey("Comm", "RadioDongleOn", false, wbDialog);
inline constexpr auto CommInstRadioOn = BooleanKey("Comm", "InstRadioOn", false, wbNone);
inline constexpr auto CommKv500XonXoff = BooleanKey("Comm", "Kv500XonXoff", true, wbDialog);
inline constexpr auto CommKv500Parity = TextKey("Comm", "Kv500Parity", "e", wbDialog);
inline constexpr auto AuxCommPort = IntegerKey("AuxComm", "Port", 0, wbDialog);
inline constexpr auto AuxCommAuxBaud = IntegerKey("AuxComm", "AuxBaud", 9600, wbDialog);
inline constexpr auto AuxCommSendUDP = BooleanKey("AuxComm", "SendUDP", false, wbDialog);
inline constexpr auto AuxCommIP = TextKey("AuxComm", "IP", "10.0.0.1", wbExit | wbDialog);
inline constexpr auto AuxCommUDPPort = IntegerKey("AuxComm", "UDPPort", 4001, wbExit);
inline constexpr auto AuxCommGpsUdpOn = BooleanKey("AuxComm", "GpsUdpOn", false, wbDialog);
inline constexpr auto AuxCommGpsUdpPort = IntegerKey("AuxComm", "GpsUdpPort", 5000, wbDialog);
inline constexpr auto AuxCommIpHistory = Members(IpHistoryNames, TextKey("AuxComm", "", "", wbExit));
inline constexpr auto AuxCommAuxParity = TextKey("AuxComm", "AuxParity", "e", wbDialog);
inline constexpr auto AuxCommAuxWordLen = IntegerKey("AuxComm", "AuxWordLen", 8, wbDialog);
inline constexpr auto SonarParamSourceID = IntegerKey("SonarParam", "SourceID", 1, wbDialog);
inline constexpr auto SonarParamDestID = IntegerKey("SonarParam", "DestID", 0, wbDialog);
inline constexpr auto SettingsSaveGPS = BooleanKey("Settings", "SaveGPS", false, wbExit);
inline constexpr auto SettingsOnlySelected = BooleanKey("Settings", "OnlySelected", false, wbExit);
inline constexpr auto SettingsAverage = BooleanKey("Settings", "Average", true, wbExit);
inline constexpr auto SettingsDensity = BooleanKey("Settings", "Density", true, wbExit);
inline constexpr auto SettingsShowCalcdensity = BooleanKey("Settings", "ShowCalcdensity", false, wbNone);
inline constexpr auto SettingsShowDypSectSnitt = BooleanKey("Settings", "ShowDypSectSnitt", false, wbExit);
inline constexpr auto SettingsStdDypAvgMax = IntegerKey("Settings", "StdDypAvgMax", 0, wbExit);
inline constexpr auto SettingsStdDypAvgTime = IntegerKey("Settings", "StdDypAvgTime", 30, wbExit);
inline constexpr auto SettingsGPS = BooleanKey("Settings", "GPS", false, wbExit);
inline constexpr auto SettingsExportLocale = IntegerKey("Settings", "ExportLocale", 0, wbExit);
inline constexpr auto SettingsOxUnit = IntegerKey("Settings", "OxUnit", 1, wbExit);
inline constexpr auto SettingsTurbUnit = IntegerKey("Settings", "TurbUnit", 1, wbExit);
// -1 (bit 7 set): the depth mode follows the older switch DepthInMeters.
inline constexpr auto SettingsDepthType = IntegerKey("Settings", "DepthType", -1, wbExit);
inline constexpr auto SettingsDepthInMeters = BooleanKey("Settings", "DepthInMeters", false, wbExit);
inline constexpr auto SettingsAvgInStdDepthSect = BooleanKey("Settings", "AvgInStdDepthSect", false, wbExit);
inline constexpr auto SettingsGraphPortrait = BooleanKey("Settings", "GraphPortrait", false, wbDialog);
inline constexpr auto SettingsGraphSingle = BooleanKey("Settings", "GraphSingle", false, wbDialog);
// Written back at once with the value read.
inline constexpr auto SettingsKvHeading = BooleanKey("Settings", "KvHeading", true, wbStart);
// The standard tables' rows; -1 and "-999" end the rows stored (the rest keep
// their built-in values).
inline constexpr auto StdDepthValues = Numbered(1, 33, IntegerKey("KV500StdDepth", "", -1, wbDialog));
inline constexpr auto DepthSectMin = Numbered(2, 2, IntegerKey("KV500StdDepthSect", "Min", -999, wbDialog));
inline constexpr auto DepthSectIntv = Numbered(1, 3, NumberTextKey("KV500StdDepthSect", "Intv", "-999", wbDialog));
inline constexpr auto DepthSectActive = Numbered(2, 2, BooleanKey("KV500StdDepthSect", "Active", true, wbDialog));
inline constexpr auto StdTempValues = Numbered(1, 20, NumberTextKey("KV500StdTemp", "", "-999", wbDialog));
inline constexpr auto DirectoryKv500 = TextKey("Directory", "Kv500", "", wbExit);
inline constexpr auto DirectoryCalRaw = DefaultFrom("Directory/Kv500", TextKey("Directory", "CalRaw", "", wbExit));
// Centimetres; a text that is not a number reads as 0.
inline constexpr const char* MarginNames[4] = {"Left", "Right", "Top", "Bottom"};
inline constexpr auto MarginsEdges = Members(MarginNames, NumberTextKey("Margins", "", "1", wbDialog));
// 0x00BBGGRR, or a system colour: 0xFF000000 | its index (15: the button face).
inline constexpr const char* ColorNames[13] = {
    "LegendBackground", "GraphBackground", "Line",           "MultigraphPress", "MultigraphSal",
    "MultigraphCond",   "MultigraphTemp",  "MultigraphOxygen", "MultigraphSvel", "MultigraphOpt1",
    "MultigraphOpt2",   "MultigraphOxMg",  "MultigraphSigt"};
// The colour dialog writes the last one as MultigraphSigT.
inline constexpr auto ColorWriteNames = [] {
    std::array<const char*, 13> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = ColorNames[i];
    names.back() = "MultigraphSigT";
    return names;
}();
inline constexpr int32_t ColorDefaults[13] = {
    static_cast<int32_t>(0xFF00000Fu), static_cast<int32_t>(0xFF00000Fu), 0x0000FF, 0xFF00FF, 0x0000FF,
    0x800080, 0x008000, 0x00FFFF, 0xFF0000, 0xFFFFFF, 0x808080, 0x800000, 0x808000};
inline constexpr auto ColorsGraph = [] {
    auto k = Members(ColorNames, IntegerKey("Colors", "", 0, wbDialog));
    k.WriteNames = ColorWriteNames.data(), k.Integers = ColorDefaults;
    return k;
}();
inline constexpr auto ChartDateGridVisible = BooleanKey("Chart", "DateGridVisible", false, wbNone);
inline constexpr const char* Lx350NamePartNames[6] = {"fnStnNo",    "fnStnName", "fnChannelNo",
                                                      "fnInstType", "fnInstNo",  "fnDateTime"};
inline constexpr auto Lx350NameParts = Members(Lx350NamePartNames, BooleanKey("Lx350", "", true, wbDialog));
inline constexpr auto Lx350FilePath = DefaultFrom("Directory/Kv500", TextKey("Lx350", "FilePath", "", wbDialog));
inline constexpr auto ModemIriHsBufMax = IntegerKey("Modem", "IriHsBufMax", 500, wbDialog);
inline constexpr auto ModemIriHsDelay = IntegerKey("Modem", "IriHsDelay", 1000, wbDialog);
inline constexpr auto ModemInitString1 = TextKey("Modem", "InitString1", "AT&F2&B1&D0S0=0&N4", wbDialog);
inline constexpr auto ModemInitString2 = TextKey("Modem", "InitString2", "AT+CBST=71,0,1\r\nAT+COPS=1", wbDialog);
inline constexpr auto ModemFixBaud1 = BooleanKey("Modem", "FixBaud1", false, wbDialog);
inline constexpr auto ModemFixBaud2 = BooleanKey("Modem", "FixBaud2", true, wbDialog);
inline constexpr auto ModemType = IntegerKey("Modem", "Type", 0, wbDialog);
inline constexpr auto eMailSMTP = TextKey("eMail", "SMTP", "", wbDialog);
inline constexpr auto eMailSender = TextKey("eMail", "Sender", "LX350 unit <lx350@example.com>", wbDialog);
inline constexpr auto eMailRecipients =
    TextKey("eMail", "Recipients",
            "Operator One <operator.one@example.com>, Operator Two <operator.two@example.com>", wbDialog);
inline constexpr auto eMailSubject = TextKey("eMail", "Subject", "LX350 datagram", wbDialog);
inline constexpr auto OptionsDisplayCalc = BooleanKey("Options", "DisplayCalc", false, wbDialog);
inline constexpr auto OptionsAPfromInst = BooleanKey("Options", "APfromInst", false, wbDialog);
inline constexpr auto OptionsCalcBarPressHg = NumberTextKey("Options", "CalcBarPressHg", "760", wbDialog);
inline constexpr auto OptionsCalcSal = NumberTextKey("Options", "CalcSal", "35", wbDialog);
// Empty: the GPS input follows the communication dialog's first sentence.
inline constexpr auto SettingsGPSstringHeader = TextKey("Settings", "GPSstringHeader", "", wbExit);
// The list's check, as OnlySelected; nothing reads it.
inline constexpr auto SettingsSaveWithGPS = BooleanKey("Settings", "SaveWithGPS", false, wbExit);

// ---- Directly under Software\QRX -----------------------------------------------------------

// The user's value, else the machine's; written by the communication dialog.
inline constexpr auto QrxFastPC = In(TPlace::Qrx, BooleanKey("", "FastPC", false, wbDialog));
// The machine's; written by the command-line switch AUTODOWNDEBUG.
inline constexpr auto QrxAutoDownloadDebug = In(TPlace::Qrx, BooleanKey("", "AutoDownloadDebug", false, wbStart));

// ---- Written by the communication dialog only ----------------------------------------------

inline constexpr auto AuxCommUseIP = BooleanKey("AuxComm", "UseIP", false, wbDialog);
// Start-up reads the port from UDPPort.
inline constexpr auto AuxCommTCPPort = IntegerKey("AuxComm", "TCPPort", 4001, wbDialog);

// ---- The alert settings --------------------------------------------------------------------

constexpr TIntegerKey AlertInteger(const char* Name, int32_t Default)
{
    return In(TPlace::Alerts, IntegerKey("AlertParameters", Name, Default, wbCommand));
}
constexpr TBooleanKey AlertBoolean(const char* Name, bool Default)
{
    return In(TPlace::Alerts, BooleanKey("AlertParameters", Name, Default, wbCommand));
}
constexpr TTextKey AlertText(const char* Name)
{
    return In(TPlace::Alerts, TextKey("AlertParameters", Name, "", wbCommand));
}
constexpr TFloatKey AlertFloat(const char* Name, double Default)
{
    return In(TPlace::Alerts, FloatKey("AlertParameters", Name, Default, wbCommand));
}

// Read as SMSport, written as SMSPort.
inline constexpr auto AlertSMSport = WrittenAs("SMSPort", AlertInteger("SMSport", 1));
inline constexpr auto AlertSMSBaud = AlertInteger("SMSBaud", 9600);
inline constexpr auto AlertSMSPIN = AlertText("SMSPIN");
// The older name of SMSPIN, read when SMSPIN is absent.
inline constexpr auto AlertSMSSIM = ReadOnly(AlertText("SMSSIM"));
inline constexpr auto AlertSMSnumber = AlertText("SMSnumber");
inline constexpr auto AlertMailFrom = AlertText("MailFrom");
inline constexpr auto AlertMailTo = AlertText("MailTo");
inline constexpr auto AlertMailServer = AlertText("MailServer");
inline constexpr auto AlertMaxDiffT = AlertFloat("MaxDiffT", 1);
// The older name of MaxDiffT, read when MaxDiffT is absent.
inline constexpr auto AlertMaxDiff = ReadOnly(AlertFloat("MaxDiff", 1));
inline constexpr auto AlertDoSendMail = AlertBoolean("DoSendMail", false);
inline constexpr auto AlertDoSendSMS = AlertBoolean("DoSendSMS", false);
inline constexpr auto AlertDoSendAll = AlertBoolean("DoSendAll", true);
inline constexpr auto AlertWarmMinutes = AlertInteger("WarmMinutes", 10);
inline constexpr auto AlertAlarmMinutes = AlertInteger("AlarmMinutes", 20);
inline constexpr auto AlertMailServerPort = AlertInteger("MailServerPort", 25);
inline constexpr auto AlertActiveDiffT = AlertBoolean("ActiveDiffT", true);
inline constexpr auto AlertActiveDiffF = AlertBoolean("ActiveDiffF", false);
inline constexpr auto AlertActiveDiffO2 = AlertBoolean("ActiveDiffO2", false);
inline constexpr auto AlertActiveMaxT = AlertBoolean("ActiveMaxT", false);
inline constexpr auto AlertActiveMaxF = AlertBoolean("ActiveMaxF", false);
inline constexpr auto AlertActiveMaxO2 = AlertBoolean("ActiveMaxO2", false);
inline constexpr auto AlertActiveMinT = AlertBoolean("ActiveMinT", false);
inline constexpr auto AlertActiveMinF = AlertBoolean("ActiveMinF", false);
inline constexpr auto AlertActiveMinO2 = AlertBoolean("ActiveMinO2", false);
inline constexpr auto AlertMaxDiffF = AlertFloat("MaxDiffF", 1);
inline constexpr auto AlertMaxDiffO2 = AlertFloat("MaxDiffO2", 1);
inline constexpr auto AlertMaxT = AlertFloat("MaxT", 10);
inline constexpr auto AlertMaxF = AlertFloat("MaxF", 60);
inline constexpr auto AlertMaxO2 = AlertFloat("MaxO2", 140);
inline constexpr auto AlertMinT = AlertFloat("MinT", 0);
inline constexpr auto AlertMinF = AlertFloat("MinF", 0);
inline constexpr auto AlertMinO2 = AlertFloat("MinO2", 60);
inline constexpr auto AlertMinDepth = AlertFloat("MinDepth", 0.5);
inline constexpr auto AlertMaxDepth = AlertFloat("MaxDepth", 1e100);
// Whether the settings were written by the administrator; nothing reads it.
inline constexpr auto AlertAdmin = AlertBoolean("Admin", false);
// Written once to find out whether the machine's key may be written.
inline constexpr auto AlertTestVal = In(TPlace::Alerts, IntegerKey("AlertParameters", "TestVal", 0, wbStart));

// ---- The selection dialog, the exports and the call list -----------------------------------

inline constexpr auto SelectMask0Depth = BooleanKey("Select", "Mask0Depth", true, wbCommand);
inline constexpr auto SettingsSonarBlockFormat = IntegerKey("Settings", "SonarBlockFormat", 0, wbCommand);
inline constexpr auto SettingsSonarLineFormat = IntegerKey("Settings", "SonarLineFormat", 0, wbDialog);
inline constexpr auto AutoReadoutDatabase =
    DefaultFrom("the program's own folder", TextKey("AutoReadout", "Database", "", wbCommand));
inline constexpr auto AutoReadoutFilesPath =
    DefaultFrom("Directory/Kv500", TextKey("AutoReadout", "FilesPath", "", wbCommand));

// Every entry above, in their order.
std::span<const TKey* const> Table();

// ---- Names and keys ------------------------------------------------------------------------

// The name of a family's member i (0-based; 0 for a single value), as the
// reads spell it and as the writes do.
std::string ReadName(const TKey& Key, int i = 0);
std::string WriteName(const TKey& Key, int i = 0);
// The absolute key path of an entry's value ("\Software\QRX\RaVezed\Comm"); an
// alert setting's is the user's.
std::string KeyPath(const TKey& Key);
// The alert settings' key ("\Software\QRX\RaVezed\AlertParameters"), or its
// place in the machine's 32-bit view.
std::string AlertKeyPath(bool Wow6432);

// ---- The main settings store (sections of StoreKey) ----------------------------------------

// An integer or a Boolean is taken also from the text of a number (a value
// copied from an older settings file is text); any other value gives the default.

int32_t Read(const platform::RegistryIniFile& Store, const TIntegerKey& Key, int i = 0);
bool Read(const platform::RegistryIniFile& Store, const TBooleanKey& Key, int i = 0);
std::string Read(const platform::RegistryIniFile& Store, const TTextKey& Key, int i = 0);
// An entry whose default the caller supplies (DefaultFrom).
std::string Read(const platform::RegistryIniFile& Store, const TTextKey& Key, const std::string& Default);
bool Exists(const platform::RegistryIniFile& Store, const TKey& Key, int i = 0);

void Write(platform::RegistryIniFile& Store, const TIntegerKey& Key, int32_t Value, int i = 0);
void Write(platform::RegistryIniFile& Store, const TBooleanKey& Key, bool Value, int i = 0);
void Write(platform::RegistryIniFile& Store, const TTextKey& Key, const std::string& Value, int i = 0);

// ---- A key opened by path: the entry's own (OpenKey), or the alert settings' ---------------

bool OpenKey(platform::Registry& Registry, const TKey& Key, bool CanCreate);

// Reads that give the entry's default for a missing value or one of another kind.
int32_t Read(const TqrRegistry& Registry, const TIntegerKey& Key, int i = 0);
bool Read(const TqrRegistry& Registry, const TBooleanKey& Key, int i = 0);
std::string Read(const TqrRegistry& Registry, const TTextKey& Key, int i = 0);
double Read(const TqrRegistry& Registry, const TFloatKey& Key, int i = 0);
// The stored integer, without a default (nullopt when missing or of another kind).
std::optional<int32_t> ReadStored(const platform::Registry& Registry, const TKey& Key, int i = 0);
bool Exists(const platform::Registry& Registry, const TKey& Key, int i = 0);

void Write(platform::Registry& Registry, const TIntegerKey& Key, int32_t Value, int i = 0);
void Write(platform::Registry& Registry, const TBooleanKey& Key, bool Value, int i = 0);
void Write(platform::Registry& Registry, const TTextKey& Key, const std::string& Value, int i = 0);
// Kept in the kind it is stored in (TqrRegistry::WriteFloatAsFound).
void Write(TqrRegistry& Registry, const TFloatKey& Key, double Value, int i = 0);
bool Delete(platform::Registry& Registry, const TKey& Key, int i = 0);

} // namespace settings
} // namespace kvdata
