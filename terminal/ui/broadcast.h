#pragma once
// The "KV500 broadcast message": a signal on the session bus carrying the
// main window's identity and a state value (10 while the remote read-out
// waits, 11 when a poll is due, 13 after the station file was saved). Sent
// without waiting for anyone; nothing happens when there is no bus.
#include <cstdint>

class QDBusConnection;

namespace kvui {

inline constexpr const char* kBroadcastName = "KV500 broadcast message";
inline constexpr const char* kBroadcastPath = "/KV500";
inline constexpr const char* kBroadcastInterface = "local.kv500.Broadcast";
// The signal's member; its arguments are the message name, the window and the value.
inline constexpr const char* kBroadcastMember = "message";

// Sends on the given connection; false when it is not connected.
bool sendBroadcast(const QDBusConnection& bus, uint64_t window, int32_t value);
// Sends on the session bus.
bool sendBroadcast(uint64_t window, int32_t value);

} // namespace kvui
