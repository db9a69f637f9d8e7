/*
 * Gathers every settings entry into one table and turns an entry plus a member index into the
 * value name and key path that store calls take. ReadName and WriteName both go through
 * memberName, which uses an explicit name list, a prefix followed by a number, or the single name.
 * WriteName prefers an entry's write spellings where it has them. Typed reads pass the entry's
 * default, or a family member's own default, so a missing value yields it. The platform::Registry
 * and TqrRegistry overloads pass only a value name, so they act on whatever key that object has
 * open, such as one opened through OpenKey.
 */
#include "terminal/data/settings_keys.h"

#include <cassert>

#include "platform/registry_ini.h"
#include "platform/settings.h"
#include "terminal/data/qr_registry.h"

namespace kvdata::settings {

namespace {

// This must list the header's entries in the header's order. An entry left out here is absent from
// Table().
const TKey* const kTable[] = {
    // The main window's settings, as it reads them at creation.
    &OptionsMinDybdeForslag, &RefInstPort, &CommKv500Baud, &CommShowStartupText, &CommIP, &CommTCPPort,
    &CommIpHistory, &CommPort, &CommUseIP, &CommUseHTTP, &CommSavePW, &CommUsername, &CommPassword,
    &CommInstRadioAddr, &CommRadioDongleOn, &CommInstRadioOn, &CommKv500XonXoff, &CommKv500Parity, &AuxCommPort,
    &AuxCommAuxBaud, &AuxCommSendUDP, &AuxCommIP, &AuxCommUDPPort, &AuxCommGpsUdpOn, &AuxCommGpsUdpPort,
    &AuxCommIpHistory, &AuxCommAuxParity, &AuxCommAuxWordLen, &SonarParamSourceID, &SonarParamDestID,
    &SettingsSaveGPS, &SettingsOnlySelected, &SettingsAverage, &SettingsDensity, &SettingsShowCalcdensity,
    &SettingsShowDypSectSnitt, &SettingsStdDypAvgMax, &SettingsStdDypAvgTime, &SettingsGPS, &SettingsExportLocale,
    &SettingsOxUnit, &SettingsTurbUnit, &SettingsDepthType, &SettingsDepthInMeters, &SettingsAvgInStdDepthSect,
    &SettingsGraphPortrait, &SettingsGraphSingle, &SettingsKvHeading, &StdDepthValues, &DepthSectMin,
    &DepthSectIntv, &DepthSectActive, &StdTempValues, &DirectoryKv500, &DirectoryCalRaw, &MarginsEdges,
    &ColorsGraph, &ChartDateGridVisible, &Lx350NameParts, &Lx350FilePath, &ModemIriHsBufMax, &ModemIriHsDelay,
    &ModemInitString1, &ModemInitString2, &ModemFixBaud1, &ModemFixBaud2, &ModemType, &eMailSMTP, &eMailSender,
    &eMailRecipients, &eMailSubject, &OptionsDisplayCalc, &OptionsAPfromInst, &OptionsCalcBarPressHg,
    &OptionsCalcSal, &SettingsGPSstringHeader, &SettingsSaveWithGPS,
    // Directly under Software\QRX.
    &QrxFastPC, &QrxAutoDownloadDebug,
    // Written by the communication dialog only.
    &AuxCommUseIP, &AuxCommTCPPort,
    // The alert settings.
    &AlertSMSport, &AlertSMSBaud, &AlertSMSPIN, &AlertSMSSIM, &AlertSMSnumber, &AlertMailFrom, &AlertMailTo,
    &AlertMailServer, &AlertMaxDiffT, &AlertMaxDiff, &AlertDoSendMail, &AlertDoSendSMS, &AlertDoSendAll,
    &AlertWarmMinutes, &AlertAlarmMinutes, &AlertMailServerPort, &AlertActiveDiffT, &AlertActiveDiffF,
    &AlertActiveDiffO2, &AlertActiveMaxT, &AlertActiveMaxF, &AlertActiveMaxO2, &AlertActiveMinT, &AlertActiveMinF,
    &AlertActiveMinO2, &AlertMaxDiffF, &AlertMaxDiffO2, &AlertMaxT, &AlertMaxF, &AlertMaxO2, &AlertMinT, &AlertMinF,
    &AlertMinO2, &AlertMinDepth, &AlertMaxDepth, &AlertAdmin, &AlertTestVal,
    // The selection dialog, the exports and the call list.
    &SelectMask0Depth, &SettingsSonarBlockFormat, &SettingsSonarLineFormat, &AutoReadoutDatabase,
    &AutoReadoutFilesPath,
};

// For example, StdDepthValues (Name "", First 1) gives "1" for i = 0 and "33" for i = 32.
// DepthSectMin (Name "Min", First 2) gives "Min3" for i = 1. CommIpHistory has a Names list, so i
// = 3 gives "IPd".
std::string memberName(const TKey& Key, const char* const* Names, const char* Single, int i)
{
    assert(i >= 0 && i < Key.Count);
    if (Names)
        return Names[i];
    if (Key.First != 0)
        return Key.Name + std::to_string(Key.First + i);
    // A single value has Count 1, so i is 0 here.
    return Single;
}

// Only entries with an Integers array have a default per member: ColorsGraph at i = 2 gives
// 0x0000FF. Every other entry uses its one Integer.
int32_t integerDefault(const TKey& Key, int i) { return Key.Integers ? Key.Integers[i] : Key.Integer; }

} // namespace

std::span<const TKey* const> Table() { return kTable; }

std::string ReadName(const TKey& Key, int i) { return memberName(Key, Key.Names, Key.Name, i); }

std::string WriteName(const TKey& Key, int i)
{
    // The write lists are taken when present, and the read lists otherwise. ColorsGraph at i = 12
    // reads "MultigraphSigt" but writes "MultigraphSigT".
    return memberName(Key, Key.WriteNames ? Key.WriteNames : Key.Names, Key.WriteName ? Key.WriteName : Key.Name,
                      i);
}

std::string KeyPath(const TKey& Key)
{
    // Qrx entries have no section. Every other entry, alerts included, gives
    // "\Software\QRX\RaVezed\" followed by its Section.
    if (Key.Place == TPlace::Qrx)
        return std::string("\\") + QrxKey;
    return std::string("\\") + StoreKey + "\\" + Key.Section;
}

std::string AlertKeyPath(bool Wow6432)
{
    // Every alert entry shares AlertSMSport's section. The 32-bit view puts Wow6432Node between
    // Software and QRX, which is why this path is built from StoreName.
    if (!Wow6432)
        return KeyPath(AlertSMSport);
    return std::string("\\") + Wow6432Key + "\\QRX\\" + StoreName + "\\" + AlertSMSport.Section;
}

// ---- The main settings store ----

int32_t Read(const platform::RegistryIniFile& Store, const TIntegerKey& Key, int i)
{
    return Store.ReadInteger(Key.Section, ReadName(Key, i), integerDefault(Key, i));
}

bool Read(const platform::RegistryIniFile& Store, const TBooleanKey& Key, int i)
{
    // A Boolean's default is kept in Integer as 0 or 1.
    return Store.ReadBool(Key.Section, ReadName(Key, i), Key.Integer != 0);
}

std::string Read(const platform::RegistryIniFile& Store, const TTextKey& Key, int i)
{
    return Store.ReadString(Key.Section, ReadName(Key, i), Key.Text);
}

std::string Read(const platform::RegistryIniFile& Store, const TTextKey& Key, const std::string& Default)
{
    // This reads the single name only and ignores Key.Text in favour of the caller's Default.
    return Store.ReadString(Key.Section, ReadName(Key), Default);
}

bool Exists(const platform::RegistryIniFile& Store, const TKey& Key, int i)
{
    return Store.ValueExists(Key.Section, ReadName(Key, i));
}

void Write(platform::RegistryIniFile& Store, const TIntegerKey& Key, int32_t Value, int i)
{
    // Writes use the write spelling, so a value read as SavePW is written as SavePw.
    Store.WriteInteger(Key.Section, WriteName(Key, i), Value);
}

void Write(platform::RegistryIniFile& Store, const TBooleanKey& Key, bool Value, int i)
{
    Store.WriteBool(Key.Section, WriteName(Key, i), Value);
}

void Write(platform::RegistryIniFile& Store, const TTextKey& Key, const std::string& Value, int i)
{
    Store.WriteString(Key.Section, WriteName(Key, i), Value);
}

// ---- A key opened by path ----

bool OpenKey(platform::Registry& Registry, const TKey& Key, bool CanCreate)
{
    return Registry.openKey(KeyPath(Key), CanCreate);
}

int32_t Read(const TqrRegistry& Registry, const TIntegerKey& Key, int i)
{
    // The default is per member, through integerDefault, as in the store reads.
    return Registry.ReadIntegerDef(ReadName(Key, i), integerDefault(Key, i));
}

bool Read(const TqrRegistry& Registry, const TBooleanKey& Key, int i)
{
    return Registry.ReadBoolDef(ReadName(Key, i), Key.Integer != 0);
}

std::string Read(const TqrRegistry& Registry, const TTextKey& Key, int i)
{
    return Registry.ReadStringDef(ReadName(Key, i), Key.Text);
}

double Read(const TqrRegistry& Registry, const TFloatKey& Key, int i)
{
    return Registry.ReadFloatDef(ReadName(Key, i), Key.Float);
}

std::optional<int32_t> ReadStored(const platform::Registry& Registry, const TKey& Key, int i)
{
    // Any TKey is accepted here, but only a stored integer is returned.
    return Registry.readInteger(ReadName(Key, i));
}

bool Exists(const platform::Registry& Registry, const TKey& Key, int i)
{
    return Registry.valueExists(ReadName(Key, i));
}

void Write(platform::Registry& Registry, const TIntegerKey& Key, int32_t Value, int i)
{
    Registry.writeInteger(WriteName(Key, i), Value);
}

void Write(platform::Registry& Registry, const TBooleanKey& Key, bool Value, int i)
{
    Registry.writeBool(WriteName(Key, i), Value);
}

void Write(platform::Registry& Registry, const TTextKey& Key, const std::string& Value, int i)
{
    Registry.writeString(WriteName(Key, i), Value);
}

void Write(TqrRegistry& Registry, const TFloatKey& Key, double Value, int i)
{
    Registry.WriteFloatAsFound(WriteName(Key, i), Value);
}

bool Delete(platform::Registry& Registry, const TKey& Key, int i)
{
    // Delete uses the write spelling.
    return Registry.deleteValue(WriteName(Key, i));
}

} // namespace kvdata::settings
