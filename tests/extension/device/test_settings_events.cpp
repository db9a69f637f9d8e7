// The device events as the terminal program raises them: the detection
// dialog's close (30) and result (31), received characters (32), the close
// of a link (34), the Interval and TIME/DATE buttons (40), the download
// button (41), and the download gate; the instrument link is a real link to
// a simulated logger on the in-memory line, on a fake clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "detection_fake.h"
#include "device_host.h"
#include "extension/device/settings_events.h"

using namespace kvcomm;

using namespace vytsettings;
using devtest::found;

namespace {

int32_t raise(int32_t code, const void* a = nullptr, const void* b = nullptr)
{
    return settingsNative(code, reinterpret_cast<intptr_t>(a), reinterpret_cast<intptr_t>(b));
}
int32_t raise(int32_t code, intptr_t a) { return settingsNative(code, a, 0); }

const char kRtaBanner[] = "\r\nRTA370 Instrument logger SN1234 ver-2.0.0\r\nHold I to wake instrument\r\n";

class DeviceEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        detection.attach(host.services());
        host.refresh();
        sim.start("usb_logger", {kvsim::Transport::Memory, {}, {}});
        sim.mapTo(7);
    }
    void TearDown() override { host.link.Close(); }

    // A detection that found `banner` on COM`port` as the instrument port,
    // accepted with OK.
    void detect(const std::string& banner, uint32_t port = 7, int32_t result = 1)
    {
        detection.rows = {{"Aux", found(3), "MEVO410 Surface logger"}, {"Instr", found(port), banner}};
        raise(30, &detection);
        raise(31, result);
    }

    devtest::DeviceHost host;
    devtest::PumpingFakeClock clock{host};
    kvsim::Simulator sim;
    devtest::Detection detection;
};

} // namespace

TEST(DeviceIdentification, BannersClassifyLoggersFirstAndIgnoreLetterCase)
{
    const std::string menu = "Main Menu\r\n  <K> Start via key-board\r\n  <E> Exit (passive)\r\n";
    struct Case {
        std::string text;
        Kind kind;
    } cases[] = {
        {kRtaBanner, Kind::InstrumentLogger},
        {"rta370 instrument logger", Kind::InstrumentLogger},
        {"MEVO410 Surface logger SN7", Kind::SurfaceLogger},
        {"RTA370 Instrument logger\r\n" + menu, Kind::InstrumentLogger},
        {"MEVO410 SURFACE LOGGER\r\n- passive -", Kind::SurfaceLogger},
        {menu, Kind::Probe},
        {"Status/Start/Menu", Kind::Probe},
        {"Current set up:", Kind::Probe},
        {"MEASURING INTERVAL 5 sec", Kind::Probe},
        {"Hold <I> to activate", Kind::Probe},
        {"\r\n- passive -\r\n", Kind::Probe},
        {"Start via key-board", Kind::None},  // half a menu
        {"RTA370 logger", Kind::None},
        {"", Kind::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classify(c.text), c.kind) << c.text;
}

TEST_F(DeviceEvents, DetectionOfTheInstrumentPortIdentifiesTheDevice)
{
    detect(kRtaBanner, 7);
    const DeviceState& d = device();
    EXPECT_EQ(d.settingsKind, Kind::InstrumentLogger);
    EXPECT_EQ(d.settingsPort, 7u);
    EXPECT_EQ(d.settingsSerial, "1234");
    EXPECT_EQ(d.settingsContext, kRtaBanner);
    EXPECT_TRUE(d.settingsAwaiting);

    // A cancelled detection keeps the previous identification.
    detect("MEVO410 Surface logger SN55", 9, 2);
    EXPECT_EQ(d.settingsPending, Kind::SurfaceLogger);
    EXPECT_EQ(d.settingsKind, Kind::InstrumentLogger);
    EXPECT_EQ(d.settingsPort, 7u);

    // The instrument row's probe decides; anything unfinished identifies nothing.
    const VytProbeState busy{1, 1, 1, 2, 1, 7, 1}, closed{1, 0, 0, 2, 1, 7, 1}, other{1, 0, 1, 1, 1, 7, 1},
        noLink{1, 0, 1, 2, 0, 7, 1}, nothingKept{1, 0, 1, 2, 1, 7, 0}, noProbe{0, 0, 1, 2, 1, 4, 1};
    struct Case {
        const char* what;
        std::vector<devtest::Detection::Row> rows;
        Kind kind;
        uint32_t port;
    } cases[] = {
        {"still probing", {{"Instr", busy, kRtaBanner}}, Kind::None, 0},
        {"port not opened", {{"Instr", closed, kRtaBanner}}, Kind::None, 0},
        {"no instrument found", {{"Instr", other, kRtaBanner}}, Kind::None, 0},
        {"probe without a link", {{"Instr", noLink, kRtaBanner}}, Kind::None, 0},
        {"no text kept", {{"Instr", nothingKept, kRtaBanner}}, Kind::None, 7},
        {"role not exactly Instr", {{"instr", found(7), kRtaBanner}, {"Instr ", found(8), kRtaBanner}}, Kind::None, 0},
        {"first Instr row with a probe",
         {{"Instr", noProbe, "MEVO410 Surface logger"}, {"Instr", found(8), kRtaBanner}, {"Instr", found(9), "- passive -"}},
         Kind::InstrumentLogger, 8},
        {"no rows", {}, Kind::None, 0},
    };
    for (const auto& c : cases) {
        detection.rows = c.rows;
        raise(30, &detection);
        EXPECT_EQ(d.settingsPending, c.kind) << c.what;
        EXPECT_EQ(d.settingsPendingPort, c.port) << c.what;
    }
    // An acceptance of nothing leaves no device.
    detection.rows = {{"Instr", busy, kRtaBanner}};
    raise(30, &detection);
    raise(31, 1);
    EXPECT_EQ(d.settingsKind, Kind::None);
}

TEST_F(DeviceEvents, GateOpensWhileTheIdentifiedDeviceIsConnectedAndNoOperationRuns)
{
    const auto download = [&] { return raise(41, host.mainWindow(), host.downloadButton()); };

    // Accepted, but the host never opens its link on the detected port: the
    // buttons stay grey and the identification goes after 7 s.
    detect(kRtaBanner, 7);
    settingsEnable();
    EXPECT_FALSE(host.downloadEnabled);
    EXPECT_EQ(download(), 1);
    clock.advance(7000);
    settingsEnable();
    EXPECT_EQ(device().settingsKind, Kind::InstrumentLogger);
    clock.advance(1);
    settingsEnable();
    EXPECT_EQ(device().settingsKind, Kind::None);
    EXPECT_FALSE(device().settingsAwaiting);

    // Accepted while the link is closed, opened within the 7 s: confirmed.
    detect(kRtaBanner, 7);
    clock.advance(3000);
    ASSERT_TRUE(host.openPort(7));
    EXPECT_EQ(device().settingsKind, Kind::InstrumentLogger);  // the awaited device survives the open's close
    settingsEnable();
    EXPECT_TRUE(host.downloadEnabled);
    EXPECT_FALSE(device().settingsAwaiting);
    EXPECT_EQ(download(), 0);
    int32_t otherButton = 0;
    EXPECT_EQ(raise(41, host.mainWindow(), &otherButton), 0);  // only the download button is refused

    // A running operation owns the link; closing and re-opening it itself,
    // it keeps the device, and the gate forgets nothing meanwhile.
    device().settingsBusy = true;
    settingsEnable();
    EXPECT_FALSE(host.downloadEnabled);
    EXPECT_EQ(download(), 1);
    device().settingsReopen = true;
    host.link.Close();
    settingsEnable();
    EXPECT_EQ(device().settingsKind, Kind::InstrumentLogger);
    ASSERT_TRUE(host.openPort(7));
    device().settingsReopen = false;
    device().settingsBusy = false;
    settingsEnable();
    EXPECT_TRUE(host.downloadEnabled);

    // Another link closing changes nothing; the host closing its instrument
    // link forgets the device.
    raise(34, reinterpret_cast<intptr_t>(&detection));
    EXPECT_EQ(device().settingsKind, Kind::InstrumentLogger);
    host.link.Close();
    EXPECT_EQ(device().settingsKind, Kind::None);
    settingsEnable();
    EXPECT_FALSE(host.downloadEnabled);
    EXPECT_EQ(download(), 1);

    // Switched to another port, the device is no longer connected and goes.
    detect(kRtaBanner, 7);
    ASSERT_TRUE(host.openPort(7));
    settingsEnable();
    EXPECT_TRUE(host.downloadEnabled);
    host.link.SetFPort(8);
    settingsEnable();
    EXPECT_FALSE(host.downloadEnabled);
    EXPECT_EQ(device().settingsKind, Kind::None);
}

TEST_F(DeviceEvents, ReceivedCharactersAreKeptBoundedAndConsumedOnlyDuringAFirmwareUpdate)
{
    for (int ch : {int('a'), 0, 200})
        EXPECT_EQ(raise(32, ch), 0);
    EXPECT_EQ(device().settingsRx, std::string("a\0\xC8", 3));
    device().firmwareQuiet = true;
    EXPECT_EQ(settingsNative(32, 'b', 1), 1);
    device().firmwareQuiet = false;

    device().settingsRx.assign(kRxLimit - 4, 'x');
    for (int ch : {'1', '2', '3', '4'})
        raise(32, ch);
    EXPECT_EQ(device().settingsRx.size(), kRxLimit);
    raise(32, '5');
    EXPECT_EQ(device().settingsRx.size(), kRxLimit + 1 - kTrimBytes);
    EXPECT_EQ(device().settingsRx.substr(device().settingsRx.size() - 5), "12345");
    EXPECT_EQ(device().settingsRxAt, tick());
}

TEST_F(DeviceEvents, IntervalAndTimeDateButtonsAreTheLibrarys)
{
    std::vector<std::string> seen;
    bool exists = false;
    settingsWindow() = {[&] { return exists; }, [&] { seen.push_back("raise"); },
                        [&](VytObject main, int mode) {
                            EXPECT_EQ(main, host.mainWindow());
                            seen.push_back("run " + std::to_string(mode));
                        }};
    int32_t interval = kIntervalTag, timeDate = kTimeDateTag, convert = 0x41534349 /* ASCI */, none = 0;

    // Not connected: answered, nothing shown.
    EXPECT_EQ(raise(40, host.mainWindow(), &interval), 1);
    EXPECT_EQ(raise(40, host.mainWindow(), &timeDate), 1);
    EXPECT_TRUE(seen.empty());

    detect(kRtaBanner, 7);
    ASSERT_TRUE(host.openPort(7));
    EXPECT_EQ(raise(40, host.mainWindow(), &interval), 1);
    EXPECT_EQ(raise(40, host.mainWindow(), &timeDate), 1);
    exists = true;
    EXPECT_EQ(raise(40, host.mainWindow(), &timeDate), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"run 1", "run 2", "raise"}));

    // Every other sender is the host's import command.
    EXPECT_EQ(raise(40, host.mainWindow(), &convert), 0);
    EXPECT_EQ(raise(40, host.mainWindow(), &none), 0);
    EXPECT_EQ(raise(40, host.mainWindow(), nullptr), 0);
    EXPECT_EQ(seen.size(), 3u);
    settingsWindow() = {};
}

TEST_F(DeviceEvents, OtherCodesAreAnsweredZero)
{
    for (int code : {33, 35, 39, 42, 99})
        EXPECT_EQ(raise(code, host.mainWindow(), host.downloadButton()), 0) << code;
}
