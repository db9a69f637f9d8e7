// The communication parameters dialog without its window: what a show puts in
// the controls, the keys and values an OK leaves in the settings store, the
// host dialog's recent addresses, typed values that do not read, ports the
// machine does not have now, and the slow-computer option in both stores.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/memory_link.h"
#include "platform/prompt.h"
#include "platform/registry_ini.h"
#include "platform/serial.h"
#include "platform/settings.h"
#include "support/temp_dir.h"
#include "terminal/ui/core/comm/comm_param.h"
#include "terminal/ui/core/main_core.h"
#include "terminal/ui/core/main_settings.h"
#include "terminal/ui/quiet_view.h"

using namespace kvcomm;

using namespace kvui;

namespace {

using uitest::QuietView;

std::filesystem::path qrxFile(platform::Hive hive)
{
    return std::filesystem::path(platform::settingsFilePath(hive)).parent_path().parent_path() / "QRX.conf";
}

// Every value of a store key and its subkeys, as "Section/Name" = text
// ("i:" integers, "s:" texts).
std::map<std::string, std::string> values(platform::Hive hive, const std::string& key)
{
    std::map<std::string, std::string> out;
    platform::Registry r(hive);
    if (!r.openKeyReadOnly(key))
        return out;
    auto take = [&](platform::Registry& at, const std::string& prefix) {
        for (const auto& name : at.valueNames()) {
            if (auto i = at.readInteger(name))
                out[prefix + name] = "i:" + std::to_string(*i);
            else if (auto s = at.readString(name))
                out[prefix + name] = "s:" + *s;
        }
    };
    take(r, "");
    for (const auto& section : r.keyNames()) {
        platform::Registry sub(hive);
        if (sub.openKeyReadOnly(key + "\\" + section))
            take(sub, section + "/");
    }
    return out;
}

// What changed between two snapshots: new keys and changed values.
std::map<std::string, std::string> written(const std::map<std::string, std::string>& before,
                                           const std::map<std::string, std::string>& after)
{
    std::map<std::string, std::string> out;
    for (const auto& [k, v] : after) {
        auto b = before.find(k);
        if (b == before.end() || b->second != v)
            out[k] = v;
    }
    return out;
}

class CommParam : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto hive : {platform::Hive::CurrentUser, platform::Hive::LocalMachine}) {
            std::filesystem::remove(platform::settingsFilePath(hive));
            std::filesystem::remove(qrxFile(hive));
        }
        platform::setSerialSysRoot(noPorts.str());
        a = platform::addMemoryLink("cp-a");
        b = platform::addMemoryLink("cp-b");
        platform::mapSerialPort(1, "mem:cp-a");
        platform::mapSerialPort(2, "mem:cp-b");
        core.create("");
        logic.ShowHostInfo = [this](THostInfo& h) {
            h.FormShow();
            hostShown = h;
            if (!hostAnswer)
                return false;
            h.Text = *hostAnswer;
            return true;
        };
        logic.FormCreate();
        logic.FormShow();
    }
    void TearDown() override
    {
        platform::removeMemoryLink("cp-a");
        platform::removeMemoryLink("cp-b");
        platform::Registry().deleteKey(platform::kPortsKey);
        platform::setSerialSysRoot("/");
    }
    std::map<std::string, std::string> settings() const
    {
        return values(platform::Hive::CurrentUser, "\\Software\\QRX\\RaVezed");
    }
    void choosePort(std::vector<TPortItem>& items, int& index, const std::string& name)
    {
        index = IndexOfPort(items, name);
        ASSERT_GE(index, 0) << name;
    }

    kvtest::TempDir noPorts{"kv-noports"};
    std::shared_ptr<platform::MemoryLink> a, b;
    QuietView view;
    MainWindowCore core{view};
    TCommParamLogic logic{core};
    std::optional<std::string> hostAnswer;
    THostInfo hostShown;
};

TEST_F(CommParam, ShowPutsTheLinksAndSettingsIntoTheControls)
{
    std::vector<std::string> names;
    for (const auto& p : logic.InstPortItems)
        names.push_back(p.name + "=" + p.device);
    EXPECT_EQ(names, (std::vector<std::string>{"Com1=mem:cp-a", "Com2=mem:cp-b", "TCP/IP=Network"}));
    names.clear();
    for (const auto& p : logic.RefPortItems)
        names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Disabled", "Com1", "Com2"}));
    names.clear();
    for (const auto& p : logic.AuxPortItems)
        names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Disabled", "Com1", "Com2"}));
    // The defaults: COM1 at 9600 with parity and XON/XOFF; no auxiliary port.
    EXPECT_EQ(logic.InstPortName(), "Com1");
    EXPECT_EQ(SpeedTable[static_cast<std::size_t>(logic.InstrSpeedIndex)], 9600u);
    EXPECT_TRUE(logic.InstParity);
    EXPECT_TRUE(logic.XonXoff);
    EXPECT_TRUE(logic.InstSerialEnabled);
    EXPECT_FALSE(logic.IPEnabled);
    EXPECT_EQ(logic.AuxPortName(), "Disabled");
    EXPECT_FALSE(logic.AuxSerialEnabled);
    EXPECT_EQ(logic.AuxParityIndex, 0);  // 'e'
    EXPECT_EQ(logic.AuxWlenIndex, 4);    // 8
    EXPECT_EQ(logic.RefPortName(), "Com1");
    EXPECT_EQ(logic.SrcId, "01");
    EXPECT_EQ(logic.DstId, "00");
    EXPECT_FALSE(logic.SrcIdEnabled);
    EXPECT_EQ(logic.RadioAddr, "1234");
    EXPECT_EQ(logic.GpsUdpPort, "5000");
    EXPECT_EQ(logic.IriHsBufMax, "500");
    // Air pressure in mbar: 760 mmHg / 0.7500616 = 1013.25 mbar.
    EXPECT_EQ(logic.BarPressUnit, "mbar");
    EXPECT_EQ(logic.CalcBarPress, "1013.25");
    EXPECT_EQ(logic.CalcSal, "35.00");
    EXPECT_EQ(logic.ChartDatum, "0.000");
    // The Digiquartz format uses the identifiers.
    logic.SonarFormatIndex = 8;
    logic.cbSonarFormatChange();
    EXPECT_TRUE(logic.SrcIdEnabled);
}

TEST_F(CommParam, OkWritesExactlyTheSpecifiedKeys)
{
    const auto before = settings();
    logic.InstrSpeedIndex = 4;  // 4800
    logic.InstParity = false;
    logic.RadioAddr = "7";
    logic.OKBtnClick();
    const std::map<std::string, std::string> expected{
        {"SonarParam/SourceID", "i:1"},
        {"SonarParam/DestID", "i:0"},
        {"RefInst/Port", "i:1"},
        {"Comm/Kv500Baud", "i:4800"},
        {"Comm/Port", "i:1"},
        {"Comm/Kv500Parity", "s:n"},
        {"Comm/Kv500XonXoff", "i:1"},
        {"Comm/RadioDongleOn", "i:0"},
        {"Comm/InstRadioAddr", "s:0007"},
        {"AuxComm/SendUDP", "i:0"},
        {"AuxComm/GpsUdpOn", "i:0"},
        {"AuxComm/GpsUdpPort", "i:5000"},
        {"Lx350/fnStnNo", "i:1"},
        {"Lx350/fnStnName", "i:1"},
        {"Lx350/fnChannelNo", "i:1"},
        {"Lx350/fnInstType", "i:1"},
        {"Lx350/fnInstNo", "i:1"},
        {"Lx350/fnDateTime", "i:1"},
        {"Lx350/FilePath", "s:"},
        {"Modem/InitString1", "s:AT&F2&B1&D0S0=0&N4"},
        {"Modem/InitString2", "s:AT+CBST=71,0,1\r\nAT+COPS=1"},
        {"Modem/FixBaud1", "i:0"},
        {"Modem/FixBaud2", "i:1"},
        {"Modem/IriHsBufMax", "i:500"},
        {"Modem/IriHsDelay", "i:1000"},
        {"Modem/Type", "i:0"},
        {"eMail/SMTP", "s:"},
        {"eMail/Sender", "s:" + core.Settings.MailSender},
        {"eMail/Recipients", "s:" + core.Settings.MailRecipients},
        {"eMail/Subject", "s:LX350 datagram"},
        {"Options/DisplayCalc", "i:0"},
        {"Options/APfromInst", "i:0"},
    };
    EXPECT_EQ(written(before, settings()), expected);
    EXPECT_TRUE(logic.InstChanged);
    EXPECT_FALSE(logic.AuxChanged);
    EXPECT_EQ(core.InstBaud, 4800);
    EXPECT_EQ(core.InstParity, 'n');
    EXPECT_EQ(core.InstComm.FRadioAddress(), "0007");

    // A second OK with nothing changed reports a serial link as unchanged.
    logic.FormShow();
    logic.OKBtnClick();
    EXPECT_FALSE(logic.InstChanged);
}

TEST_F(CommParam, AnIpInstrumentLinkIsSavedAndAlwaysReopened)
{
    // Choosing the network entry asks for the address; one without a port
    // gets the instrument's default port.
    hostAnswer = " 192.168.1.5 ";
    choosePort(logic.InstPortItems, logic.InstPortIndex, "TCP/IP");
    logic.cbInstPortChange();
    EXPECT_EQ(hostShown.Label1, "Enter IP address and port (10.0.0.1:10000)");
    EXPECT_EQ(hostShown.Text, "10.0.0.1:10000");
    EXPECT_TRUE(logic.IPEnabled);
    EXPECT_FALSE(logic.InstSerialEnabled);
    const auto before = settings();
    logic.OKBtnClick();
    const auto w = written(before, settings());
    for (const auto& [key, value] : std::map<std::string, std::string>{{"Comm/UseIP", "i:1"},
                                                                        {"Comm/UseHTTP", "i:0"},
                                                                        {"Comm/SavePw", "i:0"},
                                                                        {"Comm/Username", "s:"},
                                                                        {"Comm/Password", "s:"},
                                                                        {"Comm/IP", "s:192.168.1.5"},
                                                                        {"Comm/TCPPort", "i:10000"},
                                                                        {"Comm/Port", "i:1"}})
        EXPECT_EQ(w.count(key) ? w.at(key) : "(not written)", value) << key;
    EXPECT_TRUE(logic.InstChanged);
    EXPECT_TRUE(core.InstComm.UseIP());
    EXPECT_EQ(core.InstIpHistory[0], "192.168.1.5:10000");
    logic.FormShow();
    EXPECT_EQ(logic.InstPortName(), "TCP/IP");
    logic.OKBtnClick();
    EXPECT_TRUE(logic.InstChanged);  // an IP link is reopened on every OK
}

TEST_F(CommParam, HostDialogKeepsTheRecentAddressesMostRecentFirst)
{
    struct Case {
        std::vector<std::string> history;
        std::string typed;
        bool aux;
        std::vector<std::string> after;
        std::string address;
        int port;
    };
    const Case cases[] = {
        {{}, "10.1.1.1", false, {"10.1.1.1:10000"}, "10.1.1.1", 10000},
        {{}, "10.1.1.1", true, {"10.1.1.1:4001"}, "10.1.1.1", 4001},
        // A listed address moves to the front (its last place counts).
        {{"a:1", "b:2", "a:1", "c:3"}, "a:1", false, {"a:1", "a:1", "b:2", "c:3"}, "a", 1},
        // A full list loses its oldest.
        {{"1:1", "2:2", "3:3", "4:4", "5:5", "6:6", "7:7", "8:8", "9:9", "10:10"},
         "new:5",
         false,
         {"new:5", "1:1", "2:2", "3:3", "4:4", "5:5", "6:6", "7:7", "8:8", "9:9"},
         "new",
         5},
        // A port that does not read: the default one.
        {{}, "host:x", false, {"host:x"}, "host", 10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto& history = c.aux ? core.AuxIpHistory : core.InstIpHistory;
        history = {};
        for (std::size_t i = 0; i < c.history.size(); ++i)
            history[i] = c.history[i];
        hostAnswer = c.typed;
        if (c.aux)
            logic.btnAuxIPClick();
        else
            logic.btnIPClick();
        EXPECT_EQ(hostShown.Items, c.history);
        std::vector<std::string> got;
        for (const auto& h : history)
            if (!h.empty())
                got.push_back(h);
        EXPECT_EQ(got, c.after);
        const TQrObjComm& link = c.aux ? core.AuxComm : core.InstComm;
        EXPECT_EQ(link.IPaddress, c.address);
        EXPECT_EQ(link.TCPPort, c.port);
    }
    // Cancel changes nothing.
    hostAnswer.reset();
    const auto history = core.InstIpHistory;
    logic.btnIPClick();
    EXPECT_EQ(core.InstIpHistory, history);
    EXPECT_EQ(core.InstComm.IPaddress, "host");
}

TEST_F(CommParam, AuxiliaryLinkWritesWhatChanged)
{
    choosePort(logic.AuxPortItems, logic.AuxPortIndex, "Com2");
    logic.cbAuxPortChange();
    EXPECT_TRUE(logic.AuxSerialEnabled);
    logic.AuxParityIndex = 1;  // Odd
    logic.AuxWlenIndex = 3;    // 7 bits
    const auto before = settings();
    logic.OKBtnClick();
    const auto w = written(before, settings());
    EXPECT_EQ(w.at("AuxComm/Port"), "i:2");
    EXPECT_EQ(w.at("AuxComm/UseIP"), "i:0");
    EXPECT_EQ(w.at("AuxComm/AuxParity"), "s:o");
    EXPECT_EQ(w.at("AuxComm/AuxWordLen"), "i:7");
    EXPECT_EQ(w.count("AuxComm/AuxBaud"), 0u);  // the speed did not change
    EXPECT_EQ(w.count("AuxComm/IP"), 0u);
    EXPECT_TRUE(logic.AuxChanged);
    EXPECT_TRUE(core.AuxAvailable);
    EXPECT_EQ(core.AuxComm.Port(), 2);
    EXPECT_EQ(core.AuxComm.Parity(), 'o');

    // UDP output: the link's address is written and the link reopened.
    logic.FormShow();
    hostAnswer = "10.2.2.2:5005";
    logic.SendUDP = true;
    logic.cbSendUDPClick();  // the address is asked for when the box is first checked
    EXPECT_TRUE(logic.AuxIPEnabled);
    const auto before2 = settings();
    logic.OKBtnClick();
    const auto w2 = written(before2, settings());
    EXPECT_EQ(w2.at("AuxComm/SendUDP"), "i:1");
    EXPECT_EQ(w2.at("AuxComm/IP"), "s:10.2.2.2");
    EXPECT_EQ(w2.at("AuxComm/TCPPort"), "i:5005");
    EXPECT_TRUE(logic.AuxChanged);
}

TEST_F(CommParam, TypedValuesAndTheirFallbacks)
{
    struct Radio {
        const char* typed;
        const char* stored;
    };
    // A line break is no part of the address, wherever it stands.
    for (const Radio r : {Radio{"7", "0007"}, Radio{"123456", "1234"}, Radio{"", "0000"}, Radio{"AB1", "0AB1"},
                          Radio{"12\n", "0012"}, Radio{"1\r\n234", "1234"}}) {
        logic.FormShow();
        logic.RadioAddr = r.typed;
        logic.OKBtnClick();
        EXPECT_EQ(core.InstComm.FRadioAddress(), r.stored) << r.typed;
        EXPECT_EQ(core.SettingsStore->ReadString("Comm", "InstRadioAddr", ""), r.stored);
    }

    // A GPS port that does not read falls back to 5000, whatever was there.
    logic.FormShow();
    logic.GpsUdpPort = "6001";
    logic.OKBtnClick();
    ASSERT_EQ(core.SettingsStore->ReadInteger("AuxComm", "GpsUdpPort", 0), 6001);

    logic.FormShow();
    logic.SrcId = "150";      // out of range: 1
    logic.DstId = "x";        // does not read: unchanged
    logic.GpsUdpPort = "udp"; // 5000
    logic.IriHsBufMax = "-5"; // below 0: kept, not written
    logic.IriHsDelay = "250";
    logic.CalcBarPress = "1000,5";  // either separator reads
    logic.CalcSal = "salty";
    logic.ChartDatum = "2.5";
    logic.ApFromInst = true;
    core.Settings.SonarDestID = 7;
    const auto before = settings();
    logic.OKBtnClick();
    const auto changed = written(before, settings());
    auto w = [&changed](const std::string& key) {
        auto it = changed.find(key);
        return it == changed.end() ? std::string("(not written)") : it->second;
    };
    EXPECT_EQ(core.Settings.SonarSourceID, 1);
    EXPECT_EQ(core.Settings.SonarDestID, 7);
    EXPECT_EQ(w("SonarParam/DestID"), "i:7");
    EXPECT_EQ(w("AuxComm/GpsUdpPort"), "i:5000");
    EXPECT_EQ(w("Modem/IriHsBufMax"), "(not written)");
    EXPECT_EQ(w("Modem/IriHsDelay"), "i:250");
    // 1000.5 mbar x 0.7500616 = 750.4366 mmHg; the instrument's pressure follows.
    EXPECT_EQ(w("Options/CalcBarPressHg"), "s:750.44");
    EXPECT_NEAR(core.AirPressureHg, 750.4366, 1e-3);
    EXPECT_EQ(w("Options/CalcSal"), "(not written)");
    EXPECT_DOUBLE_EQ(core.CalcSal, 35);
    EXPECT_DOUBLE_EQ(core.DepthOffset, 2.5);

    // "Disabled" as the reference port stores -1.
    logic.FormShow();
    logic.RefPortIndex = 0;
    logic.OKBtnClick();
    EXPECT_EQ(core.SettingsStore->ReadInteger("RefInst", "Port", 0), -1);
    EXPECT_EQ(core.RefInstPort, -1);
}

TEST_F(CommParam, NumbersLeftAsShownKeepTheirValuesAndStoredTexts)
{
    // Stored with more decimals than the edits show: 755.318 mmHg is shown
    // as 1007.01 mbar, 34.567 as 34.57, a chart datum of 1.23456 as 1.235.
    core.SettingsStore->WriteString("Options", "CalcBarPressHg", "755.318");
    core.SettingsStore->WriteString("Options", "CalcSal", "34.567");
    core.CalcBarPressHg = core.Settings.CalcBarPressHg = 755.318;
    core.CalcSal = core.Settings.CalcSal = 34.567;
    core.DepthOffset = 1.23456;
    logic.FormShow();
    EXPECT_EQ(logic.CalcBarPress, "1007.01");
    EXPECT_EQ(logic.CalcSal, "34.57");
    EXPECT_EQ(logic.ChartDatum, "1.235");
    logic.ApFromInst = true;
    const auto before = settings();
    logic.OKBtnClick();
    const auto changed = written(before, settings());
    EXPECT_EQ(changed.count("Options/CalcBarPressHg"), 0u);
    EXPECT_EQ(changed.count("Options/CalcSal"), 0u);
    EXPECT_EQ(core.CalcBarPressHg, 755.318);
    EXPECT_EQ(core.CalcSal, 34.567);
    EXPECT_EQ(core.DepthOffset, 1.23456);
    // The pressure used for the live values still follows the option.
    EXPECT_EQ(core.AirPressureHg, 755.318);

    // What is typed is taken, even with the text shown before.
    logic.FormShow();
    logic.CalcSal = "34.5";
    logic.ChartDatum = "1.235";
    logic.OKBtnClick();
    EXPECT_EQ(core.SettingsStore->ReadString("Options", "CalcSal", ""), "34.50");
    EXPECT_EQ(core.CalcSal, 34.5);
    EXPECT_EQ(core.DepthOffset, 1.23456);
}

TEST_F(CommParam, AConfiguredPortThatIsAbsentStaysChosen)
{
    // COM7 was set up, its adapter is unplugged now: OK does not move the
    // link to another port. Nor the reference instrument's, on COM5.
    core.InstComm.SetPort(7);
    core.AuxComm.SetPort(9);
    core.RefInstPort = 5;
    logic.FormShow();
    std::vector<std::string> names;
    for (const auto& p : logic.InstPortItems)
        names.push_back(p.name + "=" + p.device);
    EXPECT_EQ(names, (std::vector<std::string>{"Com1=mem:cp-a", "Com2=mem:cp-b", "Com7=not present", "TCP/IP=Network"}));
    EXPECT_EQ(logic.InstPortName(), "Com7");
    EXPECT_EQ(logic.AuxPortName(), "Com9");
    EXPECT_EQ(IndexOfPort(logic.RefPortItems, "Com7"), -1);
    names.clear();
    for (const auto& p : logic.RefPortItems)
        names.push_back(p.name + "=" + p.device);
    EXPECT_EQ(names, (std::vector<std::string>{"Disabled=", "Com1=mem:cp-a", "Com2=mem:cp-b", "Com5=not present"}));
    EXPECT_EQ(logic.RefPortName(), "Com5");
    logic.OKBtnClick();
    EXPECT_FALSE(logic.InstChanged);
    EXPECT_FALSE(logic.AuxChanged);
    EXPECT_EQ(core.InstComm.Port(), 7);
    EXPECT_EQ(core.AuxComm.Port(), 9);
    EXPECT_EQ(core.SettingsStore->ReadInteger("Comm", "Port", 0), 7);
    EXPECT_EQ(core.RefInstPort, 5);
    EXPECT_EQ(core.SettingsStore->ReadInteger("RefInst", "Port", 0), 5);
}

TEST_F(CommParam, SlowComputerOption)
{
    auto& scripted = static_cast<platform::ScriptedPrompt&>(platform::prompt());
    auto fastPc = [](platform::Hive hive) -> std::string {
        const auto v = values(hive, "\\Software\\QRX");
        auto f = v.find("FastPC");
        return f == v.end() ? "(none)" : f->second;
    };

    // A machine whose default is fast, this user with no value of their own:
    // unlock, "for current user only", "Yes" writes the user's value (slow)
    // and asks for a restart.
    {
        platform::Registry machine(platform::Hive::LocalMachine);
        ASSERT_TRUE(machine.openKey("\\Software\\QRX", true));
        machine.writeBool("FastPC", true);
        machine.flush();
    }
    core.FastPC = true;
    logic.FormShow();
    EXPECT_TRUE(logic.MachineEnabled);
    EXPECT_TRUE(logic.LockDefault);
    EXPECT_FALSE(logic.UserEnabled);
    EXPECT_FALSE(logic.Yes);
    logic.LockDefault = false;
    logic.cbDefaultClick();
    EXPECT_TRUE(logic.UserEnabled);
    EXPECT_TRUE(logic.YesEnabled);
    logic.UserOnly = true;
    logic.Machine = false;
    logic.Yes = true;
    scripted.clear();
    scripted.push("ok");
    logic.OKBtnClick();
    EXPECT_EQ(fastPc(platform::Hive::CurrentUser), "i:0");
    EXPECT_EQ(fastPc(platform::Hive::LocalMachine), "i:1");
    ASSERT_EQ(scripted.asked.size(), 1u);
    EXPECT_EQ(scripted.asked[0], TCommParamLogic::RestartToAdapt);

    // Back to the computer's default: the user's value goes, no restart
    // needed (the running mode is fast already).
    logic.FormShow();
    EXPECT_FALSE(logic.LockDefault);
    logic.LockDefault = true;
    logic.cbDefaultClick();
    EXPECT_TRUE(logic.Machine);
    scripted.clear();
    logic.OKBtnClick();
    EXPECT_EQ(fastPc(platform::Hive::CurrentUser), "(none)");
    EXPECT_TRUE(scripted.asked.empty());

    // Without rights on the machine's store, "Default for this computer" is off.
    std::filesystem::remove(qrxFile(platform::Hive::LocalMachine));
    std::filesystem::create_directories(qrxFile(platform::Hive::LocalMachine));  // cannot be written as a file
    logic.FormShow();
    EXPECT_FALSE(logic.FastPcAdmin);
    EXPECT_FALSE(logic.MachineEnabled);
    std::filesystem::remove_all(qrxFile(platform::Hive::LocalMachine));
    scripted.clear();
}

} // namespace
