#pragma once
// The terminal program's side of the device link, as far as the library
// reaches it: a main window with its instrument link (a real TQrObjComm on a
// COM number), the host services that expose them, the link-closed
// notification (event 34) and the receive loop, which offers every received
// character to the library as event 32 and passes on what it does not
// consume. The receive loop runs whenever the code under test sleeps on the
// process waiter (a FakeWaiter's onSleep, or PumpingClock).
#include <functional>
#include <string>

#include "extension/device/device_state.h"
#include "extension/device/settings_events.h"
#include "extension/device/settings_link.h"
#include "extension/host_bridge.h"
#include "sim/simulator.h"
#include "terminal/comm/qr_obj_comm.h"

namespace devtest {

class DeviceHost {
public:
    DeviceHost()
    {
        using namespace kvcomm;
        self() = this;
        services_.size = sizeof(HostServices);
        services_.version = VYT_HOST_SERVICES_VERSION;
        services_.instrumentLink = [](VytObject main) -> VytObject {
            return main == self()->mainWindow() ? &self()->link : nullptr;
        };
        services_.linkIsOpen = [](VytObject l) -> int32_t { return static_cast<TQrObjComm*>(l)->IsOpen(); };
        services_.linkPort = [](VytObject l) -> uint32_t { return static_cast<TQrObjComm*>(l)->Port(); };
        services_.linkWriteText = [](VytObject l, const char* bytes, size_t n) {
            static_cast<TQrObjComm*>(l)->WriteText(std::string(bytes, n));
        };
        services_.linkClose = [](VytObject l) { static_cast<TQrObjComm*>(l)->Close(); };
        services_.linkOpen = [](VytObject l) { static_cast<TQrObjComm*>(l)->Open(); };
        services_.linkSetPort = [](VytObject l, uint32_t port) {
            static_cast<TQrObjComm*>(l)->SetFPort(static_cast<uint8_t>(port));
        };
        services_.downloadButton = [](VytObject main) -> VytObject {
            return main == self()->mainWindow() ? &self()->downloadButton_ : nullptr;
        };
        services_.setEnabled = [](VytObject control, int32_t on) {
            if (control == &self()->downloadButton_)
                self()->downloadEnabled = on != 0;
        };
        services_.tag = [](VytObject component) -> int32_t { return *static_cast<int32_t*>(component); };
        vyt::hostSlot() = &services_;
        vytsettings::device() = {};
        TQrObjComm::SetLinkClosedHook([](TQrObjComm& l) {
            vytsettings::settingsNative(34, reinterpret_cast<intptr_t>(&l), 0);
        });
        link.SetBaud(9600);
        link.SetParity('N');
        link.SetWlen(8);
        link.SetStopB(1);
    }
    ~DeviceHost()
    {
        link.Close();
        kvcomm::TQrObjComm::SetLinkClosedHook(nullptr);
        vyt::hostSlot() = nullptr;
        vytsettings::device() = {};
        self() = nullptr;
    }
    DeviceHost(const DeviceHost&) = delete;
    DeviceHost& operator=(const DeviceHost&) = delete;

    VytObject mainWindow() { return &mainWindow_; }
    VytObject downloadButton() { return &downloadButton_; }
    HostServices& services() { return services_; }

    // Event 20: the library learns the main window.
    void refresh() { vytsettings::settingsNative(20, reinterpret_cast<intptr_t>(mainWindow()), 0); }

    bool openPort(int com)
    {
        link.SetPort(static_cast<uint8_t>(com));
        return link.Open();
    }

    // The device as an accepted detection leaves it (the window's refresh
    // included).
    void identify(vytsettings::Kind kind, int com, const std::string& banner)
    {
        refresh();
        auto& d = vytsettings::device();
        d.settingsKind = kind;
        d.settingsPort = static_cast<uint32_t>(com);
        d.settingsContext = banner;
        d.settingsSerial = vytsettings::settingsSerialFrom(banner);
    }

    // One pass of the receive loop.
    void pump()
    {
        if (pumping_)
            return;
        pumping_ = true;
        if (alongside)
            alongside();
        std::string chunk;
        if (link.IsOpen() && link.ReadText(chunk)) {
            for (std::size_t i = 0; i < chunk.size(); ++i) {
                const auto ch = static_cast<unsigned char>(chunk[i]);
                if (vytsettings::settingsNative(32, ch, static_cast<intptr_t>(i + 1)) == 0)
                    terminal += static_cast<char>(ch);
            }
        }
        pumping_ = false;
    }

    kvcomm::TQrObjComm link;
    std::string terminal;              // what the terminal would show
    bool downloadEnabled = true;       // the download button's state
    std::function<void()> alongside;   // runs with every pass (a logger's poll)

private:
    static DeviceHost*& self()
    {
        static DeviceHost* h = nullptr;
        return h;
    }
    HostServices services_{};
    int32_t mainWindow_ = 0;
    int32_t downloadButton_ = 0;
    bool pumping_ = false;
};

// A waiter that runs `factor` times faster than real time and runs the
// host's receive loop before every sleep, for dialogues with a simulated
// instrument over a pseudo-terminal.
class PumpingClock : public kvsim::FastClock {
public:
    PumpingClock(DeviceHost& host, int factor) : kvsim::FastClock(factor), host_(host) { platform::setWaiter(this); }
    ~PumpingClock() override { platform::setWaiter(nullptr); }
    void sleepMs(int ms) override
    {
        host_.pump();
        kvsim::FastClock::sleepMs(ms);
    }

private:
    DeviceHost& host_;
};

// The fake clock with the host's receive loop in its sleeps, for dialogues
// with a simulated instrument on the in-memory line.
class PumpingFakeClock : public platform::FakeWaiter {
public:
    explicit PumpingFakeClock(DeviceHost& host)
    {
        onSleep = [&host](int64_t) { host.pump(); };
        platform::setWaiter(this);
    }
    ~PumpingFakeClock() override { platform::setWaiter(nullptr); }
};

} // namespace devtest
