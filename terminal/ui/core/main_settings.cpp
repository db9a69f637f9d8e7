#include "terminal/ui/core/main_settings.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/inifile.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "terminal/comm/sonar/sonar_format.h"

namespace kvui {
namespace {

const char* const kIpKeys[10] = {"IPa", "IPb", "IPc", "IPd", "IPe", "IPf", "IPg", "IPh", "IPi", "IPj"};

// A number typed with "." or "," as the decimal separator; false when the
// whole text is not one number.
bool numberText(const std::string& text, double& out)
{
    std::string t = platform::trim(text, platform::kWhiteSpace);
    std::replace(t.begin(), t.end(), ',', '.');
    if (t.empty())
        return false;
    const char* first = t.data();
    if (*first == '+')
        ++first;
    double v = 0;
    const auto [end, ec] = std::from_chars(first, t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size())
        return false;
    out = v;
    return true;
}

double numberOr(const std::string& text, double fallback)
{
    double v = 0;
    return numberText(text, v) ? v : fallback;
}

// Writes a Boolean that was just read back into the store, unless the store
// holds exactly that value already (an integer 0 or 1): then nothing changes
// and the settings file is left as it is.
void writeBackBool(platform::RegistryIniFile& st, const std::string& section, const std::string& key, bool value)
{
    platform::Registry& r = st.registry();
    bool stored = false;
    if (r.openKey("\\" + st.rootKey() + "\\" + section, false)) {
        stored = r.readInteger(key) == std::optional<int32_t>(value ? 1 : 0);
        r.closeKey();
    }
    if (!stored)
        st.WriteBool(section, key, value);
}

} // namespace

MainSettings::MainSettings()
    : GraphColors{clBtnFace, clBtnFace, 0x0000FF, 0xFF00FF, 0x0000FF, 0x800080, 0x008000,
                  0x00FFFF, 0xFF0000, 0xFFFFFF, 0x808080, 0x800000, 0x808000},
      MailSender("LX350 unit <lx350@example.com>"),
      MailRecipients("Operator One <operator.one@example.com>, Operator Two <operator.two@example.com>")
{
}

char parityLetter(const std::string& text)
{
    if (text.empty())
        return 'e';
    const char c = text[0];
    switch (c) {
    case 'E': case 'N': case 'O': case 'e': case 'n': case 'o': return c;
    default: return 'e';
    }
}

uint8_t oxygenUnitFromSetting(int32_t v)
{
    switch (v) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 3;
    case 4: return 2;
    default: return 0;
    }
}

int32_t oxygenUnitSetting(uint8_t unit)
{
    switch (unit) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 3;
    default: return 1;
    }
}

MainSettings readMainSettings(platform::RegistryIniFile& st)
{
    MainSettings s;
    s.MinDepthSuggestion = numberOr(st.ReadString("Options", "MinDybdeForslag", "0.2"), 0.2);
    s.RefInstPort = st.ReadInteger("RefInst", "Port", 1);
    s.InstBaud = st.ReadInteger("Comm", "Kv500Baud", 9600);
    s.ShowStartupText = st.ReadInteger("Comm", "ShowStartupText", 1) != 0;
    s.InstIPaddress = st.ReadString("Comm", "IP", "10.0.0.1");
    s.InstTCPPort = st.ReadInteger("Comm", "TCPPort", 10000);
    for (int i = 0; i < 10; ++i)
        s.InstIpHistory[i] = st.ReadString("Comm", kIpKeys[i], "");
    s.InstPort = st.ReadInteger("Comm", "Port", 1);
    s.InstUseIP = st.ReadBool("Comm", "UseIP", false);
    s.InstUseHTTP = st.ReadBool("Comm", "UseHTTP", false);
    s.InstSavePW = st.ReadBool("Comm", "SavePW", false);
    s.InstUsername = st.ReadString("Comm", "Username", "");
    s.InstPassword = st.ReadString("Comm", "Password", "");
    s.InstRadioAddr = st.ReadString("Comm", "InstRadioAddr", "1234");
    // The radio switch is stored as RadioDongleOn; a store that only has the
    // older name InstRadioOn keeps its value.
    s.InstRadioOn = st.ValueExists("Comm", "RadioDongleOn") ? st.ReadBool("Comm", "RadioDongleOn", false)
                                                            : st.ReadBool("Comm", "InstRadioOn", false);
    s.InstXonXoff = st.ReadBool("Comm", "Kv500XonXoff", true);
    s.InstParity = parityLetter(st.ReadString("Comm", "Kv500Parity", "e"));
    s.InstWlen = (s.InstParity == 'n' || s.InstParity == 'N') ? 8 : 7;

    s.AuxPort = st.ReadInteger("AuxComm", "Port", 0);
    s.AuxBaud = st.ReadInteger("AuxComm", "AuxBaud", 9600);
    s.AuxSendUDP = st.ReadBool("AuxComm", "SendUDP", false);
    s.AuxIPaddress = st.ReadString("AuxComm", "IP", "10.0.0.1");
    s.AuxUDPPort = st.ReadInteger("AuxComm", "UDPPort", 4001);
    s.GpsUdpOn = st.ReadBool("AuxComm", "GpsUdpOn", false);
    s.GpsUdpPort = st.ReadInteger("AuxComm", "GpsUdpPort", 5000);
    for (int i = 0; i < 10; ++i)
        s.AuxIpHistory[i] = st.ReadString("AuxComm", kIpKeys[i], "");
    s.AuxParity = parityLetter(st.ReadString("AuxComm", "AuxParity", "e"));
    s.AuxWordLen = st.ReadInteger("AuxComm", "AuxWordLen", 8);

    s.SonarSourceID = st.ReadInteger("SonarParam", "SourceID", 1);
    s.SonarDestID = st.ReadInteger("SonarParam", "DestID", 0);

    s.SaveGPS = st.ReadBool("Settings", "SaveGPS", false);
    s.OnlySelected = st.ReadBool("Settings", "OnlySelected", false);
    s.Average = st.ReadBool("Settings", "Average", true);
    s.Density = st.ReadBool("Settings", "Density", true);
    s.ShowCalcdensity = st.ReadBool("Settings", "ShowCalcdensity", false);
    s.GPS = st.ReadBool("Settings", "GPS", false);
    s.ExportLocale = st.ReadInteger("Settings", "ExportLocale", 0);
    s.OxygenUnit = oxygenUnitFromSetting(st.ReadInteger("Settings", "OxUnit", 1));
    s.SecondTurbidityUnit = st.ReadInteger("Settings", "TurbUnit", 1) != 1;
    // A stored depth type with bit 7 set (absent or negative) defers to the
    // older DepthInMeters switch.
    const auto depthType = static_cast<uint8_t>(st.ReadInteger("Settings", "DepthType", -1));
    if (depthType & 0x80)
        s.DepthMode = st.ReadBool("Settings", "DepthInMeters", false) ? 1 : 0;
    else
        s.DepthMode = depthType;
    s.GraphPortrait = st.ReadBool("Settings", "GraphPortrait", false);
    s.GraphSingle = st.ReadBool("Settings", "GraphSingle", false);
    s.KvHeading = st.ReadBool("Settings", "KvHeading", true);
    writeBackBool(st, "Settings", "KvHeading", s.KvHeading);
    s.GpsHeader = st.ReadString("Settings", "GPSstringHeader", "");
    // The live sonar output's line format: a value of the format list, else the first.
    const int32_t sonarFormat = st.ReadInteger("Settings", "SonarLineFormat", 0);
    s.SonarLineFormat = sonarFormat >= 0 && sonarFormat < kvcomm::SonarFormatCount ? sonarFormat : 0;

    s.DataFolder = st.ReadString("Directory", "Kv500", "");
    s.CalRawFolder = st.ReadString("Directory", "CalRaw", s.DataFolder);

    const char* const margins[4] = {"Left", "Right", "Top", "Bottom"};
    for (int i = 0; i < 4; ++i)
        s.Margins[i] = numberOr(st.ReadString("Margins", margins[i], "1"), 0) * 10;

    const char* const colors[13] = {"LegendBackground", "GraphBackground", "Line",          "MultigraphPress",
                                    "MultigraphSal",    "MultigraphCond",  "MultigraphTemp", "MultigraphOxygen",
                                    "MultigraphSvel",   "MultigraphOpt1",  "MultigraphOpt2", "MultigraphOxMg",
                                    "MultigraphSigt"};
    for (int i = 0; i < 13; ++i)
        s.GraphColors[i] = static_cast<uint32_t>(
            st.ReadInteger("Colors", colors[i], static_cast<int32_t>(s.GraphColors[i])));
    s.DateGridVisible = st.ReadBool("Chart", "DateGridVisible", false);

    const char* const parts[6] = {"fnStnNo", "fnStnName", "fnChannelNo", "fnInstType", "fnInstNo", "fnDateTime"};
    for (int i = 0; i < 6; ++i)
        s.Lx350NameParts[i] = st.ReadBool("Lx350", parts[i], true);
    s.Lx350FilePath = st.ReadString("Lx350", "FilePath", s.DataFolder);

    s.IriHsBufMax = st.ReadInteger("Modem", "IriHsBufMax", 500);
    s.IriHsDelay = st.ReadInteger("Modem", "IriHsDelay", 1000);
    s.ModemInit1 = st.ReadString("Modem", "InitString1", s.ModemInit1);
    s.ModemInit2 = st.ReadString("Modem", "InitString2", s.ModemInit2);
    s.FixBaud1 = st.ReadBool("Modem", "FixBaud1", false);
    s.FixBaud2 = st.ReadBool("Modem", "FixBaud2", true);
    s.ModemType = st.ReadInteger("Modem", "Type", 0);
    if (s.ModemType < 0 || s.ModemType > 1)
        s.ModemType = 0;

    s.SmtpHost = st.ReadString("eMail", "SMTP", "");
    s.MailSender = st.ReadString("eMail", "Sender", s.MailSender);
    s.MailRecipients = st.ReadString("eMail", "Recipients", s.MailRecipients);
    s.MailSubject = st.ReadString("eMail", "Subject", s.MailSubject);

    s.DisplayCalc = st.ReadBool("Options", "DisplayCalc", false);
    s.APfromInst = st.ReadBool("Options", "APfromInst", false);
    s.CalcBarPressHg = numberOr(st.ReadString("Options", "CalcBarPressHg", "760"), 760);
    s.CalcSal = numberOr(st.ReadString("Options", "CalcSal", "35"), 35);
    return s;
}

void writeMainSettings(platform::RegistryIniFile& st, const WriteBack& w)
{
    for (int i = 0; i < 10; ++i) {
        st.WriteString("Comm", kIpKeys[i], w.InstIpHistory[i]);
        st.WriteString("AuxComm", kIpKeys[i], w.AuxIpHistory[i]);
    }
    st.WriteInteger("RefInst", "Port", w.RefInstPort);
    st.WriteString("Comm", "IP", w.InstIPaddress);
    st.WriteInteger("Comm", "TCPPort", w.InstTCPPort);
    st.WriteString("AuxComm", "IP", w.AuxIPaddress);
    st.WriteInteger("AuxComm", "UDPPort", w.AuxUDPPort);
    st.WriteString("Settings", "GPSstringHeader", w.GpsHeader);
    st.WriteString("Directory", "Kv500", w.DataFolder);
    st.WriteString("Directory", "CalRaw", w.CalRawFolder);
    st.WriteBool("Settings", "Density", w.Density);
    st.WriteBool("Settings", "SaveGPS", w.SaveGPS);
    st.WriteBool("Settings", "SaveWithGPS", w.OnlySelected);
    st.WriteBool("Settings", "OnlySelected", w.OnlySelected);
    st.WriteBool("Settings", "Average", w.Average);
    st.WriteBool("Settings", "GPS", w.GPS);
    st.WriteBool("Settings", "DepthInMeters", w.DepthInMeters);
    st.WriteBool("Settings", "AvgInStdDepthSect", w.AvgInStdDepthSect);
    st.WriteBool("Settings", "ShowDypSectSnitt", w.ShowDypSectSnitt);
    st.WriteInteger("Settings", "StdDypAvgMax", w.StdDypAvgMax);
    st.WriteInteger("Settings", "StdDypAvgTime", w.StdDypAvgTime);
    st.WriteInteger("Settings", "DepthType", w.DepthMode);
    st.WriteInteger("Settings", "ExportLocale", w.ExportLocale);
    st.WriteInteger("Settings", "OxUnit", oxygenUnitSetting(w.OxygenUnit));
    st.WriteInteger("Settings", "TurbUnit", w.SecondTurbidityUnit ? 2 : 1);
    st.flush();
}

Switches parseSwitches(const std::string& firstParam)
{
    const std::string p = platform::upperAscii(firstParam);
    Switches sw;
    if (p.find("AUTODOWNDEBUG") != std::string::npos) {
        sw.autoDownloadDebugGiven = true;
        sw.autoDownloadDebug = p.find("AUTODOWNDEBUGOF") == std::string::npos;
    } else if (p.find("DEBUG") != std::string::npos) {
        sw.debugButtons = true;
    }
    sw.fast = p.find("FAST") != std::string::npos;
    return sw;
}

SwitchResult applySwitches(const Switches& sw)
{
    SwitchResult r;
    r.debugButtons = sw.debugButtons;
    platform::Registry machine(platform::Hive::LocalMachine);
    if (sw.autoDownloadDebugGiven) {
        r.autoDownloadDebug = sw.autoDownloadDebug;
        if (machine.openKey("\\Software\\QRX", true)) {
            machine.writeBool("AutoDownloadDebug", r.autoDownloadDebug);
            machine.closeKey();
            machine.flush();
        }
    } else if (machine.openKeyReadOnly("\\Software\\QRX")) {
        if (auto v = machine.readInteger("AutoDownloadDebug"))
            r.autoDownloadDebug = *v != 0;
        machine.closeKey();
    }
    if (sw.fast) {
        r.fastPC = true;
    } else {
        platform::Registry user(platform::Hive::CurrentUser);
        std::optional<int32_t> v;
        if (user.openKeyReadOnly("\\Software\\QRX")) {
            v = user.readInteger("FastPC");
            user.closeKey();
        }
        if (!v && machine.openKeyReadOnly("\\Software\\QRX")) {
            v = machine.readInteger("FastPC");
            machine.closeKey();
        }
        r.fastPC = v.value_or(0) != 0;
    }
    return r;
}

std::string legacyIniFolder()
{
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        return x;
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::string(h) + "/.config";
    return ".";
}

int CopyIniToRegistry(const std::string& name, const std::string& folder)
{
    platform::Registry reg(platform::Hive::CurrentUser);
    const std::string key = "\\Software\\QRX\\" + name;
    // The main key is a settings file of its own: it exists once the file does.
    std::error_code ec;
    const bool exists = platform::upperAscii(name) == "RAVEZED"
                            ? std::filesystem::exists(platform::settingsFilePath(platform::Hive::CurrentUser), ec)
                            : reg.keyExists(key);
    if (exists)
        return 0;
    const std::filesystem::path file = std::filesystem::path(folder.empty() ? legacyIniFolder() : folder) /
                                       (name + ".ini");
    platform::IniFile ini(file.string());
    platform::RegistryIniFile store(key.substr(1));
    int copied = 0;
    for (const auto& section : ini.ReadSections()) {
        for (const auto& k : ini.ReadSection(section)) {
            store.WriteString(section, k, ini.ReadString(section, k, ""));
            ++copied;
        }
    }
    store.flush();
    return copied;
}

} // namespace kvui
