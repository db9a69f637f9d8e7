#include "terminal/ui/broadcast.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace kvui {

bool sendBroadcast(const QDBusConnection& bus, uint64_t window, int32_t value)
{
    if (!bus.isConnected())
        return false;
    QDBusMessage m = QDBusMessage::createSignal(kBroadcastPath, kBroadcastInterface, kBroadcastMember);
    m << QString::fromLatin1(kBroadcastName) << static_cast<qulonglong>(window) << static_cast<int>(value);
    return bus.send(m);
}

bool sendBroadcast(uint64_t window, int32_t value)
{
    // No session bus (a console, a test run without one): nothing to do.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
        qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return false;
    return sendBroadcast(QDBusConnection::sessionBus(), window, value);
}

} // namespace kvui
