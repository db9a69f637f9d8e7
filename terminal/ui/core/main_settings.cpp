/*
 * Turns the settings store into a MainSettings at window creation and writes the window's values
 * back at destruction. Each value goes through the store's Read with its key's default, and a few
 * are then checked or mapped: the parity letter, the word length, the oxygen unit, the depth mode,
 * the sonar format and the modem type. readMainSettings also writes KvHeading back, but only when
 * the stored value differs from what was read. The same file turns the first command-line
 * parameter into switches, resolves them against machine-wide and user values, and copies an older
 * .ini file into the store once, when its key is missing.
 */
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
#include "terminal/data/settings_keys.h"

using namespace kvdata;

namespace kvui {
namespace {


// A number typed with "." or "," as the decimal separator; false when the
// whole text is not one number.
bool numberText(const std::string& text, double& out)
{
    // Surrounding white space goes and every comma becomes a point, so "1,5" and "1.5" both read
    // as 1.5.
    std::string t = platform::trim(text, platform::kWhiteSpace);
    std::replace(t.begin(), t.end(), ',', '.');
    if (t.empty())
        return false;
    const char* first = t.data();
    // from_chars does not accept a leading '+', so it is stepped over and "+2" reads as 2; a lone
    // "+" leaves an empty range, which from_chars rejects.
    if (*first == '+')
        ++first;
    double v = 0;
    const auto [end, ec] = std::from_chars(first, t.data() + t.size(), v);
    // Text left over after the number fails the whole read, so "12 m" is false and numberOr gives
    // its fallback.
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
void writeBackBool(platform::RegistryIniFile& st, const settings::TBooleanKey& key, bool value)
{
    platform::Registry& r = st.registry();
    bool stored = false;
    if (OpenKey(r, key, false)) {
        // The value counts as stored only when the key opens and holds the integer 1 for true or 0
        // for false; a missing value, or another number such as 2, leads to a write.
        stored = ReadStored(r, key) == std::optional<int32_t>(value ? 1 : 0);
        r.closeKey();
    }
    if (!stored)
        Write(st, key, value);
}

} // namespace

MainSettings::MainSettings()
    : MailSender(settings::eMailSender.Text), MailRecipients(settings::eMailRecipients.Text)
{
    // The graph colours start from the key's table of defaults, so a MainSettings built without a
    // store already has valid colours.
    for (std::size_t i = 0; i < GraphColors.size(); ++i)
        GraphColors[i] = static_cast<uint32_t>(settings::ColorsGraph.Integers[i]);
}

char parityLetter(const std::string& text)
{
    if (text.empty())
        return 'e';
    // Only the first character decides, with its case kept: "Odd" gives 'O', "none" gives 'n',
    // "Mark" gives 'e'.
    const char c = text[0];
    switch (c) {
    case 'E': case 'N': case 'O': case 'e': case 'n': case 'o': return c;
    default: return 'e';
    }
}

uint8_t oxygenUnitFromSetting(int32_t v)
{
    // Stored 1..4 map to units 0, 1, 3, 2 (stored 4 means unit 2, stored 3 means unit 3); any
    // other stored value gives unit 0.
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
    // The inverse of oxygenUnitFromSetting: unit 2 is stored as 4 and unit 3 as 3; unit 0, or any
    // unit above 3, is stored as 1.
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
    // The text may use a decimal comma; text that is not one number gives 0.2.
    s.MinDepthSuggestion = numberOr(Read(st, settings::OptionsMinDybdeForslag), 0.2);
    s.RefInstPort = Read(st, settings::RefInstPort);
    s.InstBaud = Read(st, settings::CommKv500Baud);
    s.ShowStartupText = Read(st, settings::CommShowStartupText);
    s.InstIPaddress = Read(st, settings::CommIP);
    s.InstTCPPort = Read(st, settings::CommTCPPort);
    for (int i = 0; i < 10; ++i)
        s.InstIpHistory[i] = Read(st, settings::CommIpHistory, i);
    s.InstPort = Read(st, settings::CommPort);
    s.InstUseIP = Read(st, settings::CommUseIP);
    s.InstUseHTTP = Read(st, settings::CommUseHTTP);
    s.InstSavePW = Read(st, settings::CommSavePW);
    s.InstUsername = Read(st, settings::CommUsername);
    s.InstPassword = Read(st, settings::CommPassword);
    s.InstRadioAddr = Read(st, settings::CommInstRadioAddr);
    // The radio switch is stored as RadioDongleOn; a store that only has the
    // older name InstRadioOn keeps its value.
    s.InstRadioOn = Exists(st, settings::CommRadioDongleOn) ? Read(st, settings::CommRadioDongleOn)
                                                             : Read(st, settings::CommInstRadioOn);
    s.InstXonXoff = Read(st, settings::CommKv500XonXoff);
    s.InstParity = parityLetter(Read(st, settings::CommKv500Parity));
    // The word length follows the parity: no parity means 8 data bits, even or odd parity means 7.
    s.InstWlen = (s.InstParity == 'n' || s.InstParity == 'N') ? 8 : 7;

    s.AuxPort = Read(st, settings::AuxCommPort);
    s.AuxBaud = Read(st, settings::AuxCommAuxBaud);
    s.AuxSendUDP = Read(st, settings::AuxCommSendUDP);
    s.AuxIPaddress = Read(st, settings::AuxCommIP);
    s.AuxUDPPort = Read(st, settings::AuxCommUDPPort);
    s.GpsUdpOn = Read(st, settings::AuxCommGpsUdpOn);
    s.GpsUdpPort = Read(st, settings::AuxCommGpsUdpPort);
    for (int i = 0; i < 10; ++i)
        s.AuxIpHistory[i] = Read(st, settings::AuxCommIpHistory, i);
    s.AuxParity = parityLetter(Read(st, settings::AuxCommAuxParity));
    s.AuxWordLen = Read(st, settings::AuxCommAuxWordLen);

    s.SonarSourceID = Read(st, settings::SonarParamSourceID);
    s.SonarDestID = Read(st, settings::SonarParamDestID);

    s.SaveGPS = Read(st, settings::SettingsSaveGPS);
    s.OnlySelected = Read(st, settings::SettingsOnlySelected);
    s.Average = Read(st, settings::SettingsAverage);
    s.Density = Read(st, settings::SettingsDensity);
    s.ShowCalcdensity = Read(st, settings::SettingsShowCalcdensity);
    s.GPS = Read(st, settings::SettingsGPS);
    s.ExportLocale = Read(st, settings::SettingsExportLocale);
    s.OxygenUnit = oxygenUnitFromSetting(Read(st, settings::SettingsOxUnit));
    // Any stored turbidity unit other than 1 selects the second unit; writeMainSettings stores 2
    // or 1.
    s.SecondTurbidityUnit = Read(st, settings::SettingsTurbUnit) != 1;
    // A stored depth type with bit 7 set (absent or negative) defers to the
    // older DepthInMeters switch.
    const auto depthType = static_cast<uint8_t>(Read(st, settings::SettingsDepthType));
    // For example, a stored -1 becomes 255 and defers to DepthInMeters, while a stored 2 stays
    // DepthMode 2.
    if (depthType & 0x80)
        s.DepthMode = Read(st, settings::SettingsDepthInMeters) ? 1 : 0;
    else
        s.DepthMode = depthType;
    s.GraphPortrait = Read(st, settings::SettingsGraphPortrait);
    s.GraphSingle = Read(st, settings::SettingsGraphSingle);
    s.KvHeading = Read(st, settings::SettingsKvHeading);
    // Writing only on a difference leaves the settings file untouched on a start where nothing
    // changed.
    writeBackBool(st, settings::SettingsKvHeading, s.KvHeading);
    s.GpsHeader = Read(st, settings::SettingsGPSstringHeader);
    // The live sonar output's line format: a value of the format list, else the first.
    const int32_t sonarFormat = Read(st, settings::SettingsSonarLineFormat);
    s.SonarLineFormat = sonarFormat >= 0 && sonarFormat < kvcomm::SonarFormatCount ? sonarFormat : 0;

    s.DataFolder = Read(st, settings::DirectoryKv500);
    // CalRawFolder and, below, Lx350FilePath default to the data folder, so DataFolder has to be
    // read before them.
    s.CalRawFolder = Read(st, settings::DirectoryCalRaw, s.DataFolder);

    for (int i = 0; i < 4; ++i)
        s.Margins[i] = numberOr(Read(st, settings::MarginsEdges, i), 0) * 10;

    for (int i = 0; i < 13; ++i)
        s.GraphColors[i] = static_cast<uint32_t>(Read(st, settings::ColorsGraph, i));
    s.DateGridVisible = Read(st, settings::ChartDateGridVisible);

    for (int i = 0; i < 6; ++i)
        s.Lx350NameParts[i] = Read(st, settings::Lx350NameParts, i);
    s.Lx350FilePath = Read(st, settings::Lx350FilePath, s.DataFolder);

    s.IriHsBufMax = Read(st, settings::ModemIriHsBufMax);
    s.IriHsDelay = Read(st, settings::ModemIriHsDelay);
    s.ModemInit1 = Read(st, settings::ModemInitString1);
    s.ModemInit2 = Read(st, settings::ModemInitString2);
    s.FixBaud1 = Read(st, settings::ModemFixBaud1);
    s.FixBaud2 = Read(st, settings::ModemFixBaud2);
    s.ModemType = Read(st, settings::ModemType);
    // Only modem types 0 and 1 are kept; any other stored value becomes 0.
    if (s.ModemType < 0 || s.ModemType > 1)
        s.ModemType = 0;

    s.SmtpHost = Read(st, settings::eMailSMTP);
    s.MailSender = Read(st, settings::eMailSender);
    s.MailRecipients = Read(st, settings::eMailRecipients);
    s.MailSubject = Read(st, settings::eMailSubject);

    s.DisplayCalc = Read(st, settings::OptionsDisplayCalc);
    s.APfromInst = Read(st, settings::OptionsAPfromInst);
    s.CalcBarPressHg = numberOr(Read(st, settings::OptionsCalcBarPressHg), 760);
    s.CalcSal = numberOr(Read(st, settings::OptionsCalcSal), 35);
    return s;
}

void writeMainSettings(platform::RegistryIniFile& st, const WriteBack& w)
{
    for (int i = 0; i < 10; ++i) {
        Write(st, settings::CommIpHistory, w.InstIpHistory[i], i);
        Write(st, settings::AuxCommIpHistory, w.AuxIpHistory[i], i);
    }
    Write(st, settings::RefInstPort, w.RefInstPort);
    Write(st, settings::CommIP, w.InstIPaddress);
    Write(st, settings::CommTCPPort, w.InstTCPPort);
    Write(st, settings::AuxCommIP, w.AuxIPaddress);
    Write(st, settings::AuxCommUDPPort, w.AuxUDPPort);
    Write(st, settings::SettingsGPSstringHeader, w.GpsHeader);
    Write(st, settings::DirectoryKv500, w.DataFolder);
    Write(st, settings::DirectoryCalRaw, w.CalRawFolder);
    Write(st, settings::SettingsDensity, w.Density);
    Write(st, settings::SettingsSaveGPS, w.SaveGPS);
    // OnlySelected is written under two keys, SaveWithGPS and OnlySelected, so both hold the same
    // value.
    Write(st, settings::SettingsSaveWithGPS, w.OnlySelected);
    Write(st, settings::SettingsOnlySelected, w.OnlySelected);
    Write(st, settings::SettingsAverage, w.Average);
    Write(st, settings::SettingsGPS, w.GPS);
    // Both the older DepthInMeters switch and DepthType are written; readMainSettings uses
    // DepthInMeters only when DepthType has bit 7 set.
    Write(st, settings::SettingsDepthInMeters, w.DepthInMeters);
    Write(st, settings::SettingsAvgInStdDepthSect, w.AvgInStdDepthSect);
    Write(st, settings::SettingsShowDypSectSnitt, w.ShowDypSectSnitt);
    Write(st, settings::SettingsStdDypAvgMax, w.StdDypAvgMax);
    Write(st, settings::SettingsStdDypAvgTime, w.StdDypAvgTime);
    Write(st, settings::SettingsDepthType, w.DepthMode);
    Write(st, settings::SettingsExportLocale, w.ExportLocale);
    Write(st, settings::SettingsOxUnit, oxygenUnitSetting(w.OxygenUnit));
    Write(st, settings::SettingsTurbUnit, w.SecondTurbidityUnit ? 2 : 1);
    // Flushing puts the values into the settings file before the window and its store go away.
    st.flush();
}

Switches parseSwitches(const std::string& firstParam)
{
    const std::string p = platform::upperAscii(firstParam);
    Switches sw;
    // The parameter is searched as an upper-cased substring, and AUTODOWNDEBUG is tested before
    // DEBUG because it contains DEBUG. So "autodowndebugoff" turns the value off,
    // "autodowndebugon" turns it on, and neither sets the debug buttons.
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
    // A given switch is stored in the machine hive, and the key is created if needed. Without the
    // switch, the stored machine value is read; when there is none, the value stays false.
    if (sw.autoDownloadDebugGiven) {
        r.autoDownloadDebug = sw.autoDownloadDebug;
        if (OpenKey(machine, settings::QrxAutoDownloadDebug, true)) {
            Write(machine, settings::QrxAutoDownloadDebug, r.autoDownloadDebug);
            machine.closeKey();
            machine.flush();
        }
    } else if (OpenKey(machine, settings::QrxAutoDownloadDebug, false)) {
        if (auto v = ReadStored(machine, settings::QrxAutoDownloadDebug))
            r.autoDownloadDebug = *v != 0;
        machine.closeKey();
    }
    // FAST forces FastPC for this run. Otherwise a stored user value takes precedence over a
    // machine value, and with neither stored FastPC is false.
    if (sw.fast) {
        r.fastPC = true;
    } else {
        platform::Registry user(platform::Hive::CurrentUser);
        std::optional<int32_t> v;
        if (OpenKey(user, settings::QrxFastPC, false)) {
            v = ReadStored(user, settings::QrxFastPC);
            user.closeKey();
        }
        if (!v && OpenKey(machine, settings::QrxFastPC, false)) {
            v = ReadStored(machine, settings::QrxFastPC);
            machine.closeKey();
        }
        r.fastPC = v.value_or(0) != 0;
    }
    return r;
}

std::string legacyIniFolder()
{
    // XDG_CONFIG_HOME is used when it is set and not empty, then HOME with "/.config" added, and
    // finally the current folder.
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        return x;
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::string(h) + "/.config";
    return ".";
}

int CopyIniToRegistry(const std::string& name, const std::string& folder)
{
    platform::Registry reg(platform::Hive::CurrentUser);
    const std::string key = std::string("\\") + settings::QrxKey + "\\" + name;
    // The main key is a settings file of its own: it exists once the file does.
    std::error_code ec;
    // The name is compared after upper-casing, so "ravezed" matches too.
    const bool exists = platform::upperAscii(name) == "RAVEZED"
                            ? std::filesystem::exists(platform::settingsFilePath(platform::Hive::CurrentUser), ec)
                            : reg.keyExists(key);
    // When the target already exists nothing is copied and 0 is returned, so the older file never
    // overwrites current settings.
    if (exists)
        return 0;
    const std::filesystem::path file = std::filesystem::path(folder.empty() ? legacyIniFolder() : folder) /
                                       (name + ".ini");
    platform::IniFile ini(file.string());
    // The store is named without the leading backslash that keyExists was given.
    platform::RegistryIniFile store(key.substr(1));
    int copied = 0;
    for (const auto& section : ini.ReadSections()) {
        for (const auto& k : ini.ReadSection(section)) {
            // Every value is copied as text, numbers included, and each key counts once toward the
            // return value, even when its value is empty.
            store.WriteString(section, k, ini.ReadString(section, k, ""));
            ++copied;
        }
    }
    store.flush();
    return copied;
}

} // namespace kvui
