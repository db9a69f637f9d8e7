#include "sim/sim_session.h"

#include <algorithm>

namespace kvsim {

void Session::opened(int64_t nowMs, int settleMs)
{
    connected = true;
    ++opens;
    openDue_ = nowMs + settleMs;
    if (log)
        log("host opened the port");
}

void Session::closed(int64_t nowMs)
{
    connected = false;
    openDue_ = 0;
    pending_.clear();
    engine.hostClosed(nowMs);
    if (log)
        log("host closed the port");
}

void Session::fromHost(const std::string& bytes, const HostLine& host, int64_t nowMs)
{
    for (unsigned char c : bytes) {
        const int b = kvsim::fromHost(c, engine.script(), host);
        if (b < 0)
            continue;
        if (log)
            log("received " + escape(std::string(1, static_cast<char>(b))));
        engine.receive(static_cast<unsigned char>(b), nowMs);
    }
}

void Session::tick(int64_t nowMs)
{
    if (openDue_ && nowMs >= openDue_) {
        openDue_ = 0;
        engine.hostOpened(nowMs);
    }
    engine.tick(nowMs);
}

std::string& Session::output(const HostLine& host, int64_t nowMs, std::size_t maxBytes)
{
    if (!connected) {
        engine.takeOutput(nowMs, static_cast<std::size_t>(-1));  // nobody listens
        pending_.clear();
        // What a late line brings while the port is closed is lost too; what
        // is still on its way arrives once it is open again.
        while (!onTheWay_.empty() && onTheWay_.front().first <= nowMs)
            onTheWay_.pop_front();
        return pending_;
    }
    if (lagMs > 0) {
        // Sent now, received lagMs later, in the order sent.
        for (std::string out; !(out = engine.takeOutput(nowMs, maxBytes)).empty();) {
            if (log)
                log("sent " + escape(out));
            onTheWay_.emplace_back(nowMs + lagMs, toHost(out, engine.script(), host, noise_));
        }
        if (pending_.empty() && !onTheWay_.empty() && onTheWay_.front().first <= nowMs) {
            pending_ = std::move(onTheWay_.front().second);
            onTheWay_.pop_front();
        }
        return pending_;
    }
    if (pending_.empty()) {
        const std::string out = engine.takeOutput(nowMs, maxBytes);
        if (!out.empty()) {
            if (log)
                log("sent " + escape(out));
            pending_ = toHost(out, engine.script(), host, noise_);
        }
    }
    return pending_;
}

int64_t Session::nextWakeMs(int64_t nowMs) const
{
    int64_t wake = engine.nextWakeMs(nowMs);
    if (openDue_)
        wake = std::min(wake, openDue_);
    if (!onTheWay_.empty())
        wake = std::min(wake, std::max(onTheWay_.front().first, nowMs));
    return wake;
}

} // namespace kvsim
