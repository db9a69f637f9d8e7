/*
 * Routes the host's device events into the shared device() record and keeps the host's device
 * buttons in step with that record. At detection close, a pending kind, port and banner are
 * recorded. An OK result copies them into the accepted device and starts the acceptance wait. Each
 * received byte goes into a bounded buffer, and button events either open the settings window or
 * veto Download. A Qt timer per main window repeatedly calls settingsEnable, which settles the
 * acceptance wait, forgets a disconnected device and sets the buttons' enabled state.
 */
#include "extension/device/settings_events.h"

#include <QObject>
#include <QTimer>
#include <QVariant>

#include <string>
#include <vector>

#include "extension/device/probe_menu.h"
#include "extension/device/settings_link.h"
#include "extension/host_bridge.h"
#include "extension/shell.h"

namespace vytsettings {

namespace {

// Event codes of the device part.
enum : int32_t {
    evRefresh = 20,
    evDetectClose = 30,
    evDetectResult = 31,
    evReceivedChar = 32,
    evLinkClosed = 34,
    evImportCommand = 40,
    evDownload = 41,
};

// The name of the gate timer on the host main window (one per window).
const char kGateTimer[] = "vytSettingsGate";

// The main window's own widget object, through the host's window handle.
QObject* windowObject(VytObject mainWindow)
{
    const HostServices* h = vyt::host();
    // Optional host services are checked first; without a window handle no Qt object is available
    // and the button updates are skipped.
    if (!mainWindow || !VYT_HOST_HAS(h, windowHandle))
        return nullptr;
    return static_cast<QObject*>(h->windowHandle(mainWindow));
}

void installGate(VytObject mainWindow)
{
    QObject* window = windowObject(mainWindow);
    // An existing timer child means this window already has its gate, so a repeated event 20 adds
    // no second timer.
    if (!window || window->findChild<QTimer*>(kGateTimer, Qt::FindDirectChildrenOnly))
        return;
    auto* timer = new QTimer(window);
    timer->setObjectName(kGateTimer);
    timer->setInterval(kGateMs);
    // The timer does nothing until a main window has been recorded in settingsMain.
    QObject::connect(timer, &QTimer::timeout, [] {
        if (device().settingsMain)
            settingsEnable();
    });
    timer->start();
}

// A host text read into a string (the host reports the full length).
template <class Read>
std::string hostText(Read read)
{
    // The host reports the full text length. When that length does not leave room for a
    // terminator, the buffer is resized to n + 1 and read again. Example: a 300-byte text first
    // reports 300, so it is read a second time into 301 bytes.
    std::string s(256, '\0');
    std::size_t n = read(s.data(), s.size());
    if (n >= s.size()) {
        s.assign(n + 1, '\0');
        n = read(s.data(), s.size());
    }
    // The min guards against a second read that reports more than the buffer holds; size - 1 drops
    // the terminator slot.
    s.resize(std::min(n, s.size() - 1));
    return s;
}

// Event 30: the instrument port's banner, classified.
void detectionClosed(VytObject dialog)
{
    DeviceState& d = device();
    // The pending identification is cleared first, so every early return below leaves nothing
    // stale behind.
    d.settingsPendingContext.clear();
    d.settingsPending = Kind::None;
    d.settingsPendingPort = 0;
    const HostServices* h = vyt::host();
    if (!dialog || !VYT_HOST_HAS(h, detectionProbe) || !VYT_HOST_HAS(h, detectionRole))
        return;
    const int32_t count = VYT_HOST_HAS(h, detectionPortCount) ? h->detectionPortCount(dialog) : 0;
    for (int32_t i = 0; i < count; ++i) {
        VytProbeState probe{};
        if (!h->detectionProbe(dialog, i, &probe) || !probe.hasProbe)
            continue;
        const std::string role =
            hostText([&](char* buffer, std::size_t capacity) { return h->detectionRole(dialog, i, buffer, capacity); });
        if (role != "Instr")
            continue;
        // The first Instr port decides the result; when that port is not in the required state,
        // nothing is recorded as pending.
        if (probe.probing || !probe.portOpened || probe.result != 2 || !probe.hasLink)
            return;
        // The port is recorded even without a banner, in which case the pending kind stays None.
        d.settingsPendingPort = probe.linkPort;
        if (!probe.hasReceived || !VYT_HOST_HAS(h, detectionReceived))
            return;
        d.settingsPendingContext = hostText(
            [&](char* buffer, std::size_t capacity) { return h->detectionReceived(dialog, i, buffer, capacity); });
        d.settingsPending = classify(d.settingsPendingContext);
        return;
    }
}

// Event 31 with OK: the pending identification becomes the device.
void accept()
{
    DeviceState& d = device();
    d.settingsKind = d.settingsPending;
    d.settingsPort = d.settingsPendingPort;
    d.settingsContext = d.settingsPendingContext;
    d.settingsSerial = settingsSerialFrom(d.settingsPendingContext);
    // settingsAwaiting gives the link kAcceptanceMs to come up before settingsEnable would forget
    // the device.
    d.settingsAwaiting = true;
    d.settingsAccepted = tick();
}

void received(intptr_t character)
{
    DeviceState& d = device();
    // Only the low byte is kept. Past 65536 bytes the oldest 32768 are dropped, so the buffer
    // keeps the newest part of the output.
    d.settingsRx.push_back(static_cast<char>(character & 0xFF));
    if (d.settingsRx.size() > kRxLimit)
        d.settingsRx.erase(0, kTrimBytes);
    // The time of the last byte; wait measures its quiet time from here.
    d.settingsRxAt = tick();
}

int32_t tagOf(VytObject component)
{
    const HostServices* h = vyt::host();
    return component && VYT_HOST_HAS(h, tag) ? h->tag(component) : 0;
}

// Event 40 for one of the two buttons.
void openWindow(VytObject mainWindow, int32_t tag)
{
    // The main window is recorded even when no window opens, so the gate timer updates this
    // window's buttons.
    device().settingsMain = mainWindow;
    SettingsWindow& w = settingsWindow();
    // An existing settings window is brought forward instead of opening a second one.
    if (w.exists && w.exists()) {
        if (w.raise)
            w.raise();
        return;
    }
    if (settingsConnected() && w.run)
        w.run(mainWindow, tag == kIntervalTag ? 1 : 2);
}

// The first widget below the window whose caption is exactly `caption`.
QObject* captioned(QObject* window, const char* caption)
{
    const QString wanted = QString::fromUtf8(caption);
    // The match is on the exact text property, mnemonic & included, so "&Interval" differs from
    // "Interval".
    for (QObject* child : window->findChildren<QObject*>()) {
        if (child->isWidgetType() && child->property("text").toString() == wanted)
            return child;
    }
    return nullptr;
}

// Registers the device part with the library shell.
const bool g_registered = [] {
    // Runs during static initialisation, so the handler is registered before the shell can
    // dispatch any event to it.
    vyt::parts().device = [](int32_t code, intptr_t a, intptr_t b, intptr_t c) {
        return settingsNative(code, a, b, c);
    };
    return true;
}();

} // namespace

SettingsWindow& settingsWindow()
{
    static SettingsWindow w;
    return w;
}

Kind classify(std::string_view text)
{
    // The loggers are tested first because a logger's status can carry the probe's texts, which
    // would otherwise classify it as a probe.
    if (has(text, "RTA370 Instrument logger"))
        return Kind::InstrumentLogger;
    if (has(text, "MEVO410 Surface logger"))
        return Kind::SurfaceLogger;
    if (mainMenu(text) || has(text, "status/start/menu") || has(text, "current set up:") ||
        has(text, "measuring interval") || has(text, "hold <i> to activate") || has(text, "- passive -"))
        return Kind::Probe;
    return Kind::None;
}

int32_t settingsNative(int32_t code, intptr_t a, intptr_t b, intptr_t)
{
    DeviceState& d = device();
    const auto object = [](intptr_t v) { return reinterpret_cast<VytObject>(v); };
    switch (code) {
    case evRefresh:
        if (a) {
            d.settingsMain = object(a);
            installGate(object(a));
        }
        return 0;
    case evDetectClose:
        detectionClosed(object(a));
        return 0;
    case evDetectResult:
        // Only a == 1 counts as OK; any other result leaves the accepted device unchanged.
        if (a == 1)
            accept();
        return 0;
    case evReceivedChar:
        received(a);
        return d.firmwareQuiet ? 1 : 0;
    case evLinkClosed:
        // A close forgets the device only if it is the settings link, outside freshStatus's reopen
        // and outside the acceptance wait.
        if (a && object(a) == settingsLink() && !d.settingsReopen && !d.settingsAwaiting)
            d.settingsKind = Kind::None;
        return 0;
    case evImportCommand: {
        const int32_t tag = tagOf(object(b));
        // Returning 1 claims the event only for the two tagged buttons; any other button gets 0.
        if (!b || (tag != kIntervalTag && tag != kTimeDateTag))
            return 0;
        openWindow(object(a), tag);
        return 1;
    }
    case evDownload: {
        const HostServices* h = vyt::host();
        const VytObject button = a && VYT_HOST_HAS(h, downloadButton) ? h->downloadButton(object(a)) : nullptr;
        if (!b || object(b) != button)
            return 0;
        // For the Download button this returns 1, refusing it, while no device is connected or an
        // operation is running; other buttons get 0.
        return !settingsConnected() || d.settingsBusy ? 1 : 0;
    }
    default:
        return 0;
    }
}

void settingsEnable()
{
    DeviceState& d = device();
    bool enable = false;
    if (d.settingsAwaiting) {
        if (settingsConnected()) {
            d.settingsAwaiting = false;
        } else if (static_cast<uint32_t>(tick() - d.settingsAccepted) > kAcceptanceMs) {
            d.settingsAwaiting = false;
            d.settingsKind = Kind::None;
        }
        enable = settingsConnected() && !d.settingsBusy;
    } else if (d.settingsBusy) {
        enable = false;
    } else if (settingsConnected()) {
        enable = true;
    } else {
        // Not connected, with no wait and no operation running: the device is forgotten.
        d.settingsKind = Kind::None;
    }

    if (QObject* window = windowObject(d.settingsMain)) {
        // Interval and TIME/DATE open the device-settings window: without
        // one they would do nothing, so they stay grey.
        const bool settings = enable && static_cast<bool>(settingsWindow().run);
        for (const char* caption : {"&Interval", "TIME/D&ATE"})
            if (QObject* button = captioned(window, caption))
                button->setProperty("enabled", settings);
    }
    const HostServices* h = vyt::host();
    // Download follows the same enable value, whether or not a Qt window object was found.
    if (d.settingsMain && VYT_HOST_HAS(h, downloadButton) && VYT_HOST_HAS(h, setEnabled))
        if (VytObject button = h->downloadButton(d.settingsMain))
            h->setEnabled(button, enable ? 1 : 0);
}

} // namespace vytsettings
