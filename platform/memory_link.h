#pragma once
// An in-memory line: the host end is a Transport that a link opens like a
// serial port ("mem:NAME" in the COM number map), the far end belongs to a
// simulated instrument or a test. Both directions hold at most `capacity`
// bytes, as a driver's queues do.
//
// The far end runs in step with the host: its step function is called on the
// host's thread, with the time of the process waiter, whenever the host uses
// its end (open, close, read, write, waits, modem status). So a simulated
// instrument answers at once on a fake clock, and a test needs no real time.
//
// Threads: the link is locked inside; the far end may be inspected from any
// thread. The step runs without the link's lock held.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/transport.h"

namespace platform {

class MemoryLink {
public:
    static constexpr std::size_t kDefaultCapacity = 65536;
    explicit MemoryLink(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    // ---- the far end
    // Queues bytes for the host; returns how many fitted.
    std::size_t peerSend(const std::string& bytes);
    // Takes everything the host has written.
    std::string peerTake();
    // The far end goes away: the host reads what is left and then sees the
    // hang-up; the device is gone, so later opens fail.
    void hangUp();
    bool isHungUp() const;
    void setModemBits(uint32_t bits);

    // The host's end as the far end sees it.
    struct HostView {
        bool open = false;
        int opens = 0;      // how often the host opened it
        LineSettings line;  // as the host last set it
    };
    HostView host() const;

    using Step = std::function<void(MemoryLink& link, int64_t nowMs)>;
    void setStep(Step step);

    std::size_t capacity() const { return capacity_; }

private:
    friend class MemoryTransport;
    void step();

    const std::size_t capacity_;
    mutable std::mutex m_;
    std::string toHost_;
    std::string toPeer_;
    HostView host_;
    bool hungUp_ = false;
    uint32_t modemBits_ = 0;
    std::shared_ptr<Step> step_;
    std::mutex stepMutex_;  // one step at a time
};

// Registers a link under a name (replacing one of that name) and returns it.
std::shared_ptr<MemoryLink> addMemoryLink(const std::string& name,
                                          std::size_t capacity = MemoryLink::kDefaultCapacity);
void removeMemoryLink(const std::string& name);
std::shared_ptr<MemoryLink> findMemoryLink(const std::string& name);

// The host end of the link registered under `name` (looked up at open).
std::unique_ptr<Transport> makeMemoryTransport(const std::string& name);
// The host end of a link the caller holds.
std::unique_ptr<Transport> makeMemoryTransport(std::shared_ptr<MemoryLink> link);

} // namespace platform
