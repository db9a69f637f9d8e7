/*
 * Backs the communication-settings dialog. On show it fills edit texts, list indexes and enable
 * flags from the main window's instrument and auxiliary links and its settings; on OK it writes
 * them back to the live objects and to the settings store. The port lists are rebuilt on each
 * create and show from the links' own lists, with descriptions from the serial-port enumeration. A
 * configured port the machine lacks is kept in its place, marked absent. InstChanged and
 * AuxChanged record whether OK touched a link's transport or framing. Detection closes both links,
 * runs the auto-baud dialog, applies its instrument row to the fields and reopens what was open.
 * The slow-computer option lives in the machine and user registry hives.
 */
#include "terminal/ui/core/comm/comm_param.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

#include "platform/prompt.h"
#include "platform/serial.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "terminal/comm/qr_obj_comm.h"
#include "terminal/comm/sonar/sonar_format.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/settings_keys.h"
#include "terminal/ui/core/changed_edits.h"
#include "terminal/ui/core/comm/auto_baud.h"
#include "terminal/ui/core/comm/detection.h"
#include "terminal/ui/core/main_core.h"
#include "terminal/ui/core/receive_state.h"
#include "terminal/ui/core/vyt_gateway.h"

using namespace kvdata;
using namespace kvcomm;

namespace kvui {
namespace {

// Multiplying mbar by this gives mm Hg: 1013.25 mbar × 0.7500616 ≈ 760.0 mm Hg.
constexpr double kMmHgPerMbar = 0.7500616;
constexpr int kInstDefaultTcpPort = 10000;
constexpr int kAuxDefaultTcpPort = 4001;
// The parity letters in the same order as AuxParityItems (Even, Odd, None, Mark, Space), indexed
// by AuxParityIndex.
constexpr const char* kParityLetters = "eonms";

// A whole number as the user typed it (blanks around allowed); nullopt when
// the text is not one.
std::optional<int32_t> intText(const std::string& text)
{
    // Blanks and control characters are trimmed first; an empty result is no number.
    const std::string t = platform::trimControls(text);
    if (t.empty())
        return std::nullopt;
    const char* first = t.data();
    // from_chars takes no leading '+', so it is skipped by hand: " +12 " gives 12.
    if (*first == '+')
        ++first;
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(first, t.data() + t.size(), v);
    // The whole text must be consumed and fit int32: "12a" and "99999999999" both give nullopt.
    if (ec != std::errc() || end != t.data() + t.size())
        return std::nullopt;
    return v;
}

// A number shown to the user: fixed decimals with the locale's separator.
std::string shownNumber(double v, int decimals) { return LocalizeDecimalSeparator(FormatFixed(v, decimals)); }

// Returns -1 for a rate not in SpeedTable; the callers then keep their fallback index 9.
int speedIndex(uint32_t rate)
{
    for (std::size_t i = 0; i < SpeedTable.size(); ++i)
        if (SpeedTable[i] == rate)
            return static_cast<int>(i);
    return -1;
}

int portNumberOf(const std::string& name)
{
    // The number is read after the first three characters: "Com12" gives 12, while "Com" or "Comx"
    // gives 0.
    if (name.size() <= 3)
        return 0;
    const auto n = intText(name.substr(3));
    return n ? *n : 0;
}

// A configured port that the machine does not have now, in its place among
// the numbered ports of a list.
void insertAbsentPort(std::vector<TPortItem>& items, const std::string& name, int number)
{
    // The insertion point is the first non-"Com" entry or the first "Com" port with a higher
    // number. With Com1, Com3 and a network entry, Com2 goes between Com1 and Com3 and Com9 goes
    // before the network entry.
    auto at = std::find_if(items.begin(), items.end(), [&](const TPortItem& p) {
        return p.name.rfind("Com", 0) != 0 || portNumberOf(p.name) > number;
    });
    items.insert(at, TPortItem{name, kPortNotPresent});
}

// The ports of a link's list with what each stands for; the link's own port
// is kept in the list when the machine does not have it now, so that OK
// leaves it as it is.
std::vector<TPortItem> portItems(TQrObjComm& link, const std::map<int, std::string>& devices)
{
    link.RefreshPortList();
    std::vector<TPortItem> items;
    const auto& names = link.FPortList();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const int n = portNumberOf(names[i]);
        auto d = devices.find(n);
        // The enumerated description wins; without one, the description the link lists at the same
        // index is used.
        std::string device = d != devices.end() ? d->second : link.FPortDevices()[i];
        items.push_back({names[i], device});
    }
    const std::string own = link.FPortName();
    // This only applies to a serial link with a non-zero port; a network link or port 0 adds
    // nothing.
    if (!link.UseIP() && link.Port() != 0 && IndexOfPort(items, own) < 0)
        insertAbsentPort(items, own, link.Port());
    return items;
}

std::string zeroPad2(int32_t v) { return ZeroPad(std::to_string(v), 2); }

} // namespace

int IndexOfPort(const std::vector<TPortItem>& items, const std::string& name)
{
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].name == name)
            return static_cast<int>(i);
    return -1;
}

const std::vector<std::string>& TCommParamLogic::AuxParityItems()
{
    static const std::vector<std::string> items{"Even", "Odd", "None", "Mark", "Space"};
    return items;
}

const std::vector<std::string>& TCommParamLogic::AuxWlenItems()
{
    static const std::vector<std::string> items{"4", "5", "6", "7", "8"};
    return items;
}

const std::vector<std::string>& TCommParamLogic::GpsStringItems()
{
    static const std::vector<std::string> items{"GPGGA", "GPRMC", "PGGLL"};
    return items;
}

TCommParamLogic::TCommParamLogic(MainWindowCore& main) : main_(main) {}

std::string TCommParamLogic::InstPortName() const
{
    return InstPortIndex >= 0 && InstPortIndex < static_cast<int>(InstPortItems.size())
               ? InstPortItems[static_cast<std::size_t>(InstPortIndex)].name
               : std::string();
}

std::string TCommParamLogic::AuxPortName() const
{
    return AuxPortIndex >= 0 && AuxPortIndex < static_cast<int>(AuxPortItems.size())
               ? AuxPortItems[static_cast<std::size_t>(AuxPortIndex)].name
               : std::string();
}

std::string TCommParamLogic::RefPortName() const
{
    return RefPortIndex >= 0 && RefPortIndex < static_cast<int>(RefPortItems.size())
               ? RefPortItems[static_cast<std::size_t>(RefPortIndex)].name
               : std::string();
}

// ---- creation and show ------------------------------------------------------------------------

void TCommParamLogic::buildPortLists()
{
    std::map<int, std::string> devices;
    {
        std::vector<platform::SerialPortInfo> ports;
        platform::listSerialPorts(ports);
        for (const auto& p : ports)
            devices[p.number] = platform::portDescription(p);
    }
    TQrObjComm& inst = main_.InstComm;
    InstPortItems = portItems(inst, devices);
    // The reference port: the same ports without the network entry (and
    // without the instrument port kept although absent), "Disabled" first;
    // the reference port itself is kept when the machine does not have it
    // now, so that OK leaves it as it is.
    RefPortItems = InstPortItems;
    // The network transport entry is dropped so that it cannot be chosen as the reference port.
    const int ip = IndexOfPort(RefPortItems, inst.FIpTransportName());
    if (ip > 0)
        RefPortItems.erase(RefPortItems.begin() + ip);
    // Every entry marked absent is removed, including the instrument port kept above. Only the
    // reference port is then put back, when it is absent.
    RefPortItems.erase(std::remove_if(RefPortItems.begin(), RefPortItems.end(),
                                      [](const TPortItem& p) { return p.device == kPortNotPresent; }),
                       RefPortItems.end());
    const std::string ref = "Com" + std::to_string(main_.RefInstPort);
    // RefInstPort is -1 or 0 when none is set, so nothing is inserted then.
    if (main_.RefInstPort > 0 && IndexOfPort(RefPortItems, ref) < 0)
        insertAbsentPort(RefPortItems, ref, main_.RefInstPort);
    // The no-port entry sits at index 0; OK maps it to -1.
    RefPortItems.insert(RefPortItems.begin(), TPortItem{inst.FNoPortName(), ""});
    TQrObjComm& aux = main_.AuxComm;
    AuxPortItems = portItems(aux, devices);
    // The auxiliary list also starts with its no-port entry, which is why AuxSerialEnabled tests
    // AuxPortIndex > 0.
    AuxPortItems.insert(AuxPortItems.begin(), TPortItem{aux.FNoPortName(), ""});
}

void TCommParamLogic::FormCreate()
{
    // The lists are built before anything else, since ShowFastPcSetting and UpdatePortControls
    // read the dialog state they belong to.
    buildPortLists();
    SonarFormatItems = SonarFormatList();
    SonarFormatIndex = 0;
    ReadFastPcSetting();
    ShowFastPcSetting();
    UpdatePortControls();
}

void TCommParamLogic::FormShow()
{
    buildPortLists();
    TQrObjComm& inst = main_.InstComm;
    TQrObjComm& aux = main_.AuxComm;
    Radio = inst.FRadioDongleOn();
    RadioAddr = inst.FRadioAddress();
    RadioAddrEnabled = Radio;
    BarPressUnit = BarPressInMbar ? "mbar" : "mm Hg";

    // A port not found in the list falls back to the first entry with IP off, rather than leaving
    // an invalid index.
    InstPortIndex = IndexOfPort(InstPortItems, inst.FPortName());
    if (InstPortIndex < 0) {
        InstPortIndex = 0;
        IPEnabled = false;
    } else {
        IPEnabled = inst.UseIP();
    }
    // An unset reference port looks up a name such as "Com-1", finds nothing, and max turns -1
    // into index 0, the no-port entry.
    RefPortIndex = std::max(IndexOfPort(RefPortItems, "Com" + std::to_string(main_.RefInstPort)), 0);

    // The checkbox is ticked for any parity letter except 'N' or 'n'.
    InstParity = platform::upperAscii(main_.InstParity) != 'N';
    XonXoff = main_.InstXonXoff;
    InstrSpeedIndex = 9;
    if (int i = speedIndex(static_cast<uint32_t>(main_.InstBaud)); i >= 0)
        InstrSpeedIndex = i;

    AuxPortIndex = std::max(IndexOfPort(AuxPortItems, aux.FPortName()), 0);
    AuxSpeedIndex = 9;
    if (int i = speedIndex(aux.Baud()); i >= 0)
        AuxSpeedIndex = i;
    // The letter is compared in upper case, so 'e' and 'E' both select Even; an unknown letter
    // selects None.
    switch (platform::upperAscii(aux.Parity())) {
    case 'E': AuxParityIndex = 0; break;
    case 'O': AuxParityIndex = 1; break;
    case 'M': AuxParityIndex = 3; break;
    case 'S': AuxParityIndex = 4; break;
    default: AuxParityIndex = 2; break;
    }
    // Word lengths 4 to 8 map to indexes 0 to 4; anything else shows as 8 bits (index 4).
    AuxWlenIndex = (aux.Wlen() >= 4 && aux.Wlen() <= 8) ? aux.Wlen() - 4 : 4;

    const MainSettings& s = main_.Settings;
    SendUDP = aux.SendUDP;
    AuxIPEnabled = SendUDP;
    GpsIndex = 0;
    const auto& gps = GpsStringItems();
    // A header not in the list leaves index 0 (GPGGA).
    for (std::size_t i = 0; i < gps.size(); ++i)
        if (gps[i] == main_.GpsHeader)
            GpsIndex = static_cast<int>(i);
    // The sonar line format the main window keeps, so that OK keeps it too
    // and a choice left by Cancel is not taken by the next OK.
    SonarFormatIndex = 0;
    if (main_.SonarLineFormat >= 0 && main_.SonarLineFormat < static_cast<int>(SonarFormatItems.size()))
        SonarFormatIndex = main_.SonarLineFormat;
    GpsUdp = s.GpsUdpOn;
    GpsUdpPortEnabled = GpsUdp;
    GpsUdpPort = std::to_string(s.GpsUdpPort);

    NameParts = s.Lx350NameParts;
    Memo1 = s.ModemInit1;
    Memo2 = s.ModemInit2;
    FixBaud1 = s.FixBaud1;
    FixBaud2 = s.FixBaud2;
    IriHsBufMax = std::to_string(::IriHsBufMax);
    IriHsDelay = std::to_string(::IriHsDelay);
    StdModem = main_.ModemType == 0;

    Smtp = s.SmtpHost;
    Sender = s.MailSender;
    Recipients = s.MailRecipients;
    Subject = s.MailSubject;
    Path = s.Lx350FilePath;

    CalcValues = main_.DisplayCalc;
    ApFromInst = main_.APfromInst;
    // The pressure is kept in mm Hg. In mbar it shows with two decimals (760.0 becomes "1013.25");
    // in mm Hg with one.
    CalcBarPress = BarPressInMbar ? shownNumber(main_.CalcBarPressHg / kMmHgPerMbar, 2)
                                  : shownNumber(main_.CalcBarPressHg, 1);
    CalcBarPressEnabled = ApFromInst;
    CalcSal = shownNumber(main_.CalcSal, ParamDescriptors[piSalinity].Decimals);
    ChartDatum = shownNumber(main_.DepthOffset, 3);
    // The shown texts are remembered so that OK can tell an untouched edit from a changed one and
    // keep the stored value's full precision.
    shownCalcBarPress_ = CalcBarPress;
    shownCalcSal_ = CalcSal;
    shownChartDatum_ = ChartDatum;

    ReadFastPcSetting();
    ShowFastPcSetting();
    SrcId = zeroPad2(s.SonarSourceID);
    DstId = zeroPad2(s.SonarDestID);
    UpdatePortControls();
    // The flags are cleared last, since the calls above may set them.
    InstChanged = false;
    Modified = false;
}

void TCommParamLogic::UpdatePortControls()
{
    // The network entry of the instrument list enables the IP button and disables the serial
    // fields.
    const bool ip = InstPortName() == main_.InstComm.FIpTransportName();
    IPEnabled = ip;
    InstSerialEnabled = !ip;
    AuxSerialEnabled = AuxPortIndex > 0;
    // The source-id edit is only enabled for the sonar format at index 8.
    SrcIdEnabled = SonarFormatIndex == 8;
}

// ---- OK ---------------------------------------------------------------------------------------

void TCommParamLogic::OKBtnClick()
{
    platform::RegistryIniFile& st = *main_.SettingsStore;
    MainSettings& s = main_.Settings;
    TQrObjComm& inst = main_.InstComm;
    TQrObjComm& aux = main_.AuxComm;

    // 1. Sonar identifiers.
    if (auto v = intText(SrcId))
        s.SonarSourceID = (*v >= 0 && *v <= 99) ? *v : 1;
    Write(st, settings::SonarParamSourceID, s.SonarSourceID);
    if (auto v = intText(DstId))
        s.SonarDestID = (*v >= 0 && *v <= 99) ? *v : 0;
    Write(st, settings::SonarParamDestID, s.SonarDestID);

    // 2. The reference instrument's port.
    const std::string ref = RefPortName();
    // The no-port entry stores -1; any other entry stores the number read from its name.
    main_.RefInstPort = ref == inst.FNoPortName() ? -1 : portNumberOf(ref);
    Write(st, settings::RefInstPort, main_.RefInstPort);

    // 3. The instrument link's transport.
    InstChanged = inst.UseIP() || InstPortIndex != IndexOfPort(InstPortItems, inst.FPortName());
    if (InstChanged) {
        inst.SelectPort(InstPortName());
        inst.SavePW = HostInfo.SavePW;
        Write(st, settings::CommUseIP, inst.UseIP());
        Write(st, settings::CommUseHTTP, inst.UseHTTP);
        Write(st, settings::CommSavePW, inst.SavePW);
        if (inst.UseIP()) {
            Write(st, settings::CommUsername, inst.FHttpUser());
            // Without SavePW, an empty password is written, so no password stays in the store.
            Write(st, settings::CommPassword, inst.SavePW ? inst.FHttpPassword() : std::string());
            Write(st, settings::CommIP, inst.IPaddress);
            Write(st, settings::CommTCPPort, inst.TCPPort);
            Write(st, settings::CommUseIP, true);
            Write(st, settings::CommPort, inst.Port());
        } else {
            Write(st, settings::CommPort, inst.Port());
            Write(st, settings::CommUseIP, false);
        }
    }

    // 4. Speed.
    if (InstrSpeedIndex >= 0 && InstrSpeedIndex < static_cast<int>(SpeedTable.size())) {
        const auto rate = static_cast<int32_t>(SpeedTable[static_cast<std::size_t>(InstrSpeedIndex)]);
        if (rate != main_.InstBaud) {
            InstChanged = true;
            main_.InstBaud = rate;
            Write(st, settings::CommKv500Baud, rate);
        }
    }

    // 5. The port again for a serial link, and the start-up hint option.
    if (!inst.UseIP() && inst.Port() != 0)
        Write(st, settings::CommPort, inst.Port());
    if (SaveStartupText)
        SaveStartupText();

    // 6. Parity.
    const char letter = InstParity ? 'e' : 'n';
    if (platform::upperAscii(main_.InstParity) != platform::upperAscii(letter))
        InstChanged = true;
    main_.InstParity = letter;
    Write(st, settings::CommKv500Parity, std::string(1, letter));

    // 7. XON/XOFF.
    if (XonXoff != main_.InstXonXoff)
        InstChanged = true;
    main_.InstXonXoff = XonXoff;
    Write(st, settings::CommKv500XonXoff, XonXoff);

    // 8. The radio dongle: the address without line breaks, cut to four
    // characters, zeros in front.
    if (Radio != inst.FRadioDongleOn())
        InstChanged = true;
    // Line breaks are removed, the text is cut to four characters and padded with zeros in front:
    // "12" becomes "0012", "123456" becomes "1234".
    std::string addr = platform::withoutLineBreaks(RadioAddr).substr(0, 4);
    addr.insert(0, 4 - addr.size(), '0');
    RadioAddr = addr;
    if (addr != inst.FRadioAddress())
        InstChanged = true;
    inst.SetRadioDongle(Radio, addr);
    Write(st, settings::CommRadioDongleOn, Radio);
    Write(st, settings::CommInstRadioAddr, addr);

    // 9. The auxiliary link's transport.
    AuxChanged = false;
    // The auxiliary transport is reselected when its index moved or it uses IP, in the same way as
    // the instrument link.
    if (AuxPortIndex != IndexOfPort(AuxPortItems, aux.FPortName()) || aux.UseIP()) {
        AuxChanged = true;
        aux.SelectPort(AuxPortName());
        Write(st, settings::AuxCommPort, aux.Port());
        Write(st, settings::AuxCommUseIP, aux.UseIP());
        if (aux.UseIP()) {
            Write(st, settings::AuxCommIP, aux.IPaddress);
            Write(st, settings::AuxCommTCPPort, aux.TCPPort);
        }
    }

    // 10. Speed, parity and data bits of the auxiliary link.
    if (AuxSpeedIndex >= 0 && AuxSpeedIndex < static_cast<int>(SpeedTable.size())) {
        const uint32_t rate = SpeedTable[static_cast<std::size_t>(AuxSpeedIndex)];
        if (rate != aux.Baud()) {
            AuxChanged = true;
            aux.SetBaud(rate);
            Write(st, settings::AuxCommAuxBaud, static_cast<int32_t>(rate));
        }
    }
    if (AuxParityIndex >= 0 && AuxParityIndex < 5) {
        // The letter comes from kParityLetters and is compared with the link's letter exactly as
        // stored.
        const char p = kParityLetters[AuxParityIndex];
        if (p != aux.Parity()) {
            AuxChanged = true;
            aux.SetParity(p);
            Write(st, settings::AuxCommAuxParity, std::string(1, p));
        }
    }
    if (AuxWlenIndex >= 0 && AuxWlenIndex < 5) {
        // The index maps back to the word length: index 3 gives 7 bits.
        const auto bits = static_cast<uint8_t>(AuxWlenIndex + 4);
        if (bits != aux.Wlen()) {
            AuxChanged = true;
            aux.SetWlen(bits);
            Write(st, settings::AuxCommAuxWordLen, bits);
        }
    }

    // 11. UDP output.
    aux.SendUDP = SendUDP;
    Write(st, settings::AuxCommSendUDP, SendUDP);
    // With UDP output on, every OK counts as an auxiliary change and rewrites the address and
    // port.
    if (SendUDP) {
        AuxChanged = true;
        Write(st, settings::AuxCommIP, aux.IPaddress);
        Write(st, settings::AuxCommTCPPort, aux.TCPPort);
    }

    // 12. The auxiliary port in use, the GPS sentence and GPS over UDP.
    main_.AuxAvailable = aux.Port() != 0;
    if (GpsIndex >= 0 && GpsIndex < static_cast<int>(GpsStringItems().size()))
        main_.GpsHeader = GpsStringItems()[static_cast<std::size_t>(GpsIndex)];
    s.GpsUdpOn = GpsUdp;
    Write(st, settings::AuxCommGpsUdpOn, GpsUdp);
    // A GPS UDP port that is no whole number falls back to 5000.
    s.GpsUdpPort = intText(GpsUdpPort).value_or(5000);
    Write(st, settings::AuxCommGpsUdpPort, s.GpsUdpPort);

    // 13. Communication-unit file names and the modem.
    s.Lx350NameParts = NameParts;
    // The six name parts are stored as one key indexed 0 to 5.
    for (int i = 0; i < 6; ++i)
        Write(st, settings::Lx350NameParts, NameParts[static_cast<std::size_t>(i)], i);
    s.ModemInit1 = Memo1;
    s.ModemInit2 = Memo2;
    s.FixBaud1 = FixBaud1;
    s.FixBaud2 = FixBaud2;
    // -999 stands for no number. Together with the >= 0 checks below, a negative or unreadable
    // entry leaves the current value in memory and in the store.
    const int32_t bufMax = intText(IriHsBufMax).value_or(-999);
    const int32_t delay = intText(IriHsDelay).value_or(-999);
    if (bufMax >= 0)
        ::IriHsBufMax = s.IriHsBufMax = bufMax;
    if (delay >= 0)
        ::IriHsDelay = s.IriHsDelay = delay;
    // The standard modem is type 0 and the Iridium modem type 1.
    main_.ModemType = s.ModemType = StdModem ? 0 : 1;
    Write(st, settings::ModemInitString1, Memo1);
    Write(st, settings::ModemInitString2, Memo2);
    Write(st, settings::ModemFixBaud1, FixBaud1);
    Write(st, settings::ModemFixBaud2, FixBaud2);
    if (bufMax >= 0)
        Write(st, settings::ModemIriHsBufMax, bufMax);
    if (delay >= 0)
        Write(st, settings::ModemIriHsDelay, delay);
    Write(st, settings::ModemType, main_.ModemType);

    // 14. E-mail and the communication-unit file folder.
    s.SmtpHost = Smtp;
    s.MailSender = Sender;
    s.MailRecipients = Recipients;
    s.MailSubject = Subject;
    Write(st, settings::eMailSMTP, s.SmtpHost);
    Write(st, settings::eMailSender, s.MailSender);
    Write(st, settings::eMailRecipients, s.MailRecipients);
    Write(st, settings::eMailSubject, s.MailSubject);
    s.Lx350FilePath = Path;
    Write(st, settings::Lx350FilePath, Path);

    // 15. The live derived values.
    main_.DisplayCalc = s.DisplayCalc = CalcValues;
    main_.APfromInst = s.APfromInst = ApFromInst;
    Write(st, settings::OptionsDisplayCalc, CalcValues);
    Write(st, settings::OptionsAPfromInst, ApFromInst);
    // An edit left as it was shown keeps its value and its stored text; one
    // typed with no number in it changes nothing.
    const auto press = ChangedNumber(CalcBarPress, shownCalcBarPress_);
    // press exists only when the edit changed to a number. It is stored in mm Hg, so 1000 mbar
    // becomes 750.06.
    if (press) {
        main_.CalcBarPressHg = s.CalcBarPressHg = BarPressInMbar ? *press * kMmHgPerMbar : *press;
        Write(st, settings::OptionsCalcBarPressHg, FormatFixed(main_.CalcBarPressHg, 2));
    }
    // The air pressure follows the stored value when the edit is untouched or validly changed; a
    // changed text with no number leaves it alone.
    if (main_.APfromInst && (press || CalcBarPress == shownCalcBarPress_))
        main_.AirPressureHg = main_.CalcBarPressHg;
    if (auto v = ChangedNumber(CalcSal, shownCalcSal_)) {
        main_.CalcSal = s.CalcSal = *v;
        Write(st, settings::OptionsCalcSal, FormatFixed(main_.CalcSal, ParamDescriptors[piSalinity].Decimals));
    }
    // The chart datum is only set in memory; it is not written to the store.
    if (auto v = ChangedNumber(ChartDatum, shownChartDatum_))
        main_.DepthOffset = *v;

    // 16. The slow-computer option.
    saveFastPcSetting();
    // One flush after all the writes of this OK.
    st.flush();
}

// ---- slow computer ----------------------------------------------------------------------------

void TCommParamLogic::ReadFastPcSetting()
{
    const auto& fastPC = settings::QrxFastPC;
    platform::Registry machine(platform::Hive::LocalMachine);
    platform::Registry user(platform::Hive::CurrentUser);
    // Whether the user may change the machine-wide value depends on whether its key can be
    // written.
    FastPcAdmin = machine.keyWritable(KeyPath(fastPC));
    FastPcMachine = false;
    if (OpenKey(machine, fastPC, false)) {
        FastPcMachine = ReadStored(machine, fastPC).value_or(0) != 0;
        machine.closeKey();
    }
    FastPcUserSet = false;
    FastPcUser = false;
    if (OpenKey(user, fastPC, false)) {
        // A user value only counts as set when it exists in the user hive; otherwise the machine
        // value applies.
        FastPcUserSet = Exists(user, fastPC);
        FastPcUser = ReadStored(user, fastPC).value_or(0) != 0;
        user.closeKey();
    }
    // Machine mode needs write access and no user value that differs from the machine one.
    FastPcMachineMode = FastPcAdmin && !(FastPcUserSet && FastPcUser != FastPcMachine);
}

void TCommParamLogic::ShowFastPcSetting()
{
    MachineEnabled = FastPcAdmin;
    UserEnabled = FastPcUserSet;
    YesEnabled = FastPcUserSet;
    LockDefault = !FastPcUserSet;
    // The user choice is shown when a user value exists without write access, or when the two
    // values differ.
    UserOnly = (FastPcUserSet && !FastPcAdmin) || FastPcMachine != FastPcUser;
    Machine = !UserOnly;
    // Yes shows the effective value inverted, using the user value when set and the machine value
    // otherwise.
    Yes = !(FastPcUserSet ? FastPcUser : FastPcMachine);
}

void TCommParamLogic::cbDefaultClick()
{
    // Locking to the default makes the user value follow the machine value again and drops the
    // user's own setting.
    if (LockDefault) {
        FastPcUser = FastPcMachine;
        FastPcUserSet = false;
        FastPcMachineMode = FastPcAdmin;
    } else {
        FastPcUserSet = true;
    }
    ShowFastPcSetting();
}

void TCommParamLogic::saveFastPcSetting()
{
    const auto& fastPC = settings::QrxFastPC;
    FastPcMachineMode = Machine;
    FastPcUserSet = !LockDefault;
    platform::Registry user(platform::Hive::CurrentUser);
    auto deleteUserValue = [&] {
        if (OpenKey(user, fastPC, false)) {
            if (Exists(user, fastPC))
                Delete(user, fastPC);
            user.closeKey();
        }
    };
    // A machine-wide save also deletes the user value, so that the new machine value applies to
    // this user.
    if (FastPcAdmin && Machine) {
        FastPcMachine = !Yes;
        platform::Registry machine(platform::Hive::LocalMachine);
        if (OpenKey(machine, fastPC, true)) {
            Write(machine, fastPC, FastPcMachine);
            machine.closeKey();
        }
        deleteUserValue();
    } else {
        FastPcUser = !Yes;
        // The user value is written when it differs from the machine one (!Yes != FastPcMachine)
        // or when the default is unlocked; otherwise it is deleted. Example: machine true and Yes
        // true give a user value of false, which is written.
        if (Yes == FastPcMachine || !LockDefault) {
            if (OpenKey(user, fastPC, true)) {
                Write(user, fastPC, FastPcUser);
                user.closeKey();
            }
        } else {
            deleteUserValue();
        }
    }
    // "Yes" means adapted to a slow computer, which is FastPC false.
    if (Yes == main_.FastPC)
        platform::inform(Yes ? RestartToAdapt : RestartToRemove);
}

// ---- IP dialogs -------------------------------------------------------------------------------

void TCommParamLogic::hostDialog(TQrObjComm& link, std::array<std::string, 10>& history, int defaultPort)
{
    THostInfo& h = HostInfo;
    h.Items.clear();
    // Only non-empty history entries are offered.
    for (const auto& a : history)
        if (!a.empty())
            h.Items.push_back(a);
    h.Http = link.UseHTTP;
    h.SavePW = link.SavePW;
    h.User = link.FHttpUser();
    h.Password = link.FHttpPassword();
    h.Text = platform::trimControls(link.IPaddress + ":" + std::to_string(link.TCPPort));
    h.Label1 = "Enter IP address and port (10.0.0.1:" + std::to_string(defaultPort) + ")";
    // A missing callback or a cancelled dialog leaves the link and the history untouched.
    if (!ShowHostInfo || !ShowHostInfo(h))
        return;
    std::string text = platform::trimControls(h.Text);
    if (text.find(':') == std::string::npos)
        text += h.Http ? std::string(":80") : ":" + std::to_string(defaultPort);
    // The most recent first; an address already listed moves up (its last
    // place counts), a new one pushes the oldest out.
    std::size_t at = history.size() - 1;
    for (std::size_t i = 0; i < history.size(); ++i)
        if (history[i] == text)
            at = i;
    for (std::size_t i = at; i > 0; --i)
        history[i] = history[i - 1];
    history[0] = text;
    const std::size_t colon = text.find(':');
    link.IPaddress = text.substr(0, colon);
    // The address is split at the first colon; a port that is no number takes the default.
    link.TCPPort = intText(text.substr(colon + 1)).value_or(defaultPort);
    link.UseHTTP = h.Http;
    link.SetHttpCredentials(h.User, h.Password);
}

void TCommParamLogic::btnIPClick() { hostDialog(main_.InstComm, main_.InstIpHistory, kInstDefaultTcpPort); }

void TCommParamLogic::btnAuxIPClick() { hostDialog(main_.AuxComm, main_.AuxIpHistory, kAuxDefaultTcpPort); }

// ---- other handlers ---------------------------------------------------------------------------

void TCommParamLogic::cbInstPortChange()
{
    // Choosing the network entry opens the host dialog right away, so the address is set with the
    // choice.
    if (InstPortName() == main_.InstComm.FIpTransportName()) {
        btnIPClick();
        IPEnabled = true;
    } else {
        IPEnabled = false;
    }
    UpdatePortControls();
    Modified = true;
}

void TCommParamLogic::cbAuxPortChange() { UpdatePortControls(); }

void TCommParamLogic::cbSonarFormatChange() { UpdatePortControls(); }

void TCommParamLogic::cbSendUDPClick()
{
    // The host dialog opens only when UDP output goes from off to on.
    const bool wasEnabled = AuxIPEnabled;
    AuxIPEnabled = SendUDP;
    if (!wasEnabled)
        btnAuxIPClick();
}

void TCommParamLogic::cbGpsUdpClick() { GpsUdpPortEnabled = GpsUdp; }

void TCommParamLogic::cbRadioClick() { RadioAddrEnabled = Radio; }

void TCommParamLogic::chkApFromInstClick() { CalcBarPressEnabled = ApFromInst; }

void TCommParamLogic::rbStdModemClick() { StdModem = true; }

void TCommParamLogic::rbIridiumModemClick() { StdModem = false; }

void TCommParamLogic::btnDefaultClick()
{
    // Each modem type has its own defaults: the standard modem's second setting is off, the
    // Iridium modem's is on.
    if (StdModem) {
        Memo1 = DefaultModemInit1;
        FixBaud1 = false;
    } else {
        Memo2 = DefaultModemInit2;
        FixBaud2 = true;
    }
}

void TCommParamLogic::SpeedButton1Click()
{
    platform::FileChoice c;
    c.kind = platform::FileChoice::Kind::Folder;
    c.title = "File path";
    c.initialDir = Path;
    if (auto chosen = platform::prompt().chooseFile(c))
        Path = *chosen;
}

// ---- detection --------------------------------------------------------------------------------

int TCommParamLogic::DetectBtnClick()
{
    // An interactive call-list connection would be cut by the search.
    if (CallListConnectionUp && CallListConnectionUp()) {
        platform::Message m;
        m.text = "The call list is connected to a station through the instrument link. Detect closes that "
                 "connection and searches every port.\r\rDetect now?";
        m.icon = platform::Icon::Question;
        m.buttons = platform::Buttons::YesNo;
        m.defaultAnswer = platform::Answer::No;
        if (platform::prompt().ask(m) != platform::Answer::Yes)
            return mrCancel;
    }
    TQrObjComm& inst = main_.InstComm;
    TQrObjComm& aux = main_.AuxComm;
    const bool instWasOpen = inst.IsOpen();
    const bool auxWasOpen = aux.IsOpen();
    // Both links are closed so that the probes can open every port; what was open is reopened
    // below.
    inst.Close();
    aux.Close();

    TDetection& d = Detection();
    int result = mrCancel;
    // Without an auto-baud dialog, the result stays Cancel and only the reopening runs.
    if (AutoBaud) {
        AutoBaud->Setup(inst.Port(), DetectionTrySeconds, DetectionFurtherRounds, DetectionBauds());
        // The wake timer is stopped and the passive flag cleared before the dialog, so only this
        // detection can set the flag.
        d.CancelWakeTimer();
        d.PassiveMenuFlag = false;
        result = ShowAutoBaud ? ShowAutoBaud() : mrCancel;
    }
    d.ReopenAfterDetect = false;
    bool reopen = instWasOpen;
    // A passive menu found under OK forces a reopen on the passive port's settings, even if the
    // link was closed before.
    if (result == mrOk && d.PassiveMenuFlag) {
        d.ReopenAfterDetect = true;
        reopen = true;
    }
    d.PassiveMenuFlag = false;
    d.RememberDetectedInstrument(result);
    // A held result replaces any earlier one and is passed on later by HandOnDetection.
    if (HoldDetectionResult)
        heldDetectionResult_ = result;  // the last detection counts
    else
        CallVytNative(vnDetectResult, result);

    if (result == mrOk)
        applyDetection();

    if (reopen) {
        if (d.ReopenAfterDetect) {
            inst.SetPort(d.PassivePort);
            inst.SetBaud(d.PassiveBaud);
            inst.SetParity(d.PassiveParity);
            // Even parity goes with 7 data bits, any other parity with 8.
            inst.SetWlen(d.PassiveParity == 'e' ? 7 : 8);
        }
        inst.Open();
        // The wake timer starts only when the passive reopen actually opened the link.
        if (d.ReopenAfterDetect && inst.IsOpen())
            d.StartWakeTimer(d.MainWindow ? d.MainWindow() : nullptr);
    }
    if (auxWasOpen)
        aux.Open();
    return result;
}

void TCommParamLogic::HandOnDetection()
{
    const int result = heldDetectionResult_;
    // The held result is cleared before it is passed on, so a second call sends nothing.
    heldDetectionResult_ = mrNone;
    if (result != mrNone)
        CallVytNative(vnDetectResult, result);
}

void TCommParamLogic::applyDetection()
{
    if (!AutoBaud)
        return;
    const int row = AutoBaud->InstrumentRow();
    if (row < 0)
        return;
    // baud and parity are the values copied by keepFindings when the dialog closed.
    const TCommElement& e = AutoBaud->Elements[static_cast<std::size_t>(row)];
    // The port, speed and parity are each taken only when they appear in this dialog's lists; the
    // parity box is ticked only for 'e'.
    if (int i = IndexOfPort(InstPortItems, e.portName); i >= 0)
        InstPortIndex = i;
    if (int i = speedIndex(e.baud); i >= 0)
        InstrSpeedIndex = i;
    InstParity = e.parity == 'e';
    UpdatePortControls();
}

} // namespace kvui
