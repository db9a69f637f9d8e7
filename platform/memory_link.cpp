/*
 * Carries bytes between a host-side Transport and a simulated far end through two bounded strings
 * inside MemoryLink, one per direction, all guarded by the link's mutex m_. MemoryTransport is the
 * host end: most of its operations call MemoryLink::step, so the far end's step function can read
 * what the host wrote and queue answers on the host's own thread. A transport either holds its
 * link or looks it up by name, at each open, in a process-wide registry guarded by g_linksMutex.
 * Open and close set the host view's open flag, so only one transport has a link open at a time.
 */
#include "platform/memory_link.h"

#include <algorithm>
#include <cerrno>
#include <map>

#include "platform/clock.h"

namespace platform {

// ---------------------------------------------------------------- the link

std::size_t MemoryLink::peerSend(const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(m_);
    if (hungUp_)
        return 0;
    // Only what fits under capacity is queued: with capacity 8 and 5 bytes waiting, sending 6
    // queues 3 and returns 3. After a hang-up nothing is queued.
    const std::size_t room = capacity_ > toHost_.size() ? capacity_ - toHost_.size() : 0;
    const std::size_t n = std::min(room, bytes.size());
    toHost_.append(bytes, 0, n);
    return n;
}

std::string MemoryLink::peerTake()
{
    std::lock_guard<std::mutex> lock(m_);
    std::string s;
    // Swapping under the lock empties the queue and hands over its bytes in one step, so bytes the
    // host writes meanwhile wait for the next take.
    s.swap(toPeer_);
    return s;
}

void MemoryLink::hangUp()
{
    std::lock_guard<std::mutex> lock(m_);
    hungUp_ = true;
    // What the host wrote is dropped, but toHost_ stays, so the host can still read what the far
    // end sent before going away.
    toPeer_.clear();
}

bool MemoryLink::isHungUp() const
{
    std::lock_guard<std::mutex> lock(m_);
    return hungUp_;
}

void MemoryLink::setModemBits(uint32_t bits)
{
    std::lock_guard<std::mutex> lock(m_);
    modemBits_ = bits;
}

MemoryLink::HostView MemoryLink::host() const
{
    std::lock_guard<std::mutex> lock(m_);
    return host_;
}

void MemoryLink::setStep(Step step)
{
    std::lock_guard<std::mutex> lock(m_);
    // An empty function clears the step. It is kept behind a shared_ptr so step() can copy it
    // under the lock and run it unlocked, and a setStep during a running step does not destroy the
    // function being run.
    step_ = step ? std::make_shared<Step>(std::move(step)) : nullptr;
}

void MemoryLink::step()
{
    std::shared_ptr<Step> s;
    {
        std::lock_guard<std::mutex> lock(m_);
        s = step_;
    }
    if (!s)
        return;
    // stepMutex_ keeps steps from running at once when several threads use the link. Because m_ is
    // not held, the step may call peerSend, peerTake and the other far-end methods. stepMutex_ is
    // not recursive, so a step function must not itself use this link's host end.
    std::lock_guard<std::mutex> one(stepMutex_);
    (*s)(*this, waiter().nowMs());
}

// ------------------------------------------------------------ the host end

class MemoryTransport : public Transport {
public:
    // With a held link, name_ only shows in the endpoint; with none, name_ is looked up at every
    // open.
    MemoryTransport(std::string name, std::shared_ptr<MemoryLink> link) : name_(std::move(name)), held_(std::move(link))
    {
    }
    // Closing here clears the host view's open flag, so another transport can open the link after
    // this one is gone.
    ~MemoryTransport() override { close(); }

    const char* kind() const override { return "memory"; }
    std::string endpoint() const override { return "mem:" + name_; }

    LinkStatus open(const Canceller* cancel) override
    {
        // Opening again first closes any link this transport had.
        close();
        error_ = 0;
        if (cancel && cancel->cancelled())
            return fail(LinkStatus::Cancelled, ECANCELED);
        std::shared_ptr<MemoryLink> l = held_ ? held_ : findMemoryLink(name_);
        if (!l)
            return fail(LinkStatus::NotFound, ENOENT);
        {
            std::lock_guard<std::mutex> lock(l->m_);
            // A hung-up link reports NotFound, like a device that went away; a link already open
            // through another transport reports Busy.
            if (l->hungUp_)
                return fail(LinkStatus::NotFound, ENOENT);
            if (l->host_.open)
                return fail(LinkStatus::Busy, EBUSY);
            l->host_.open = true;
            ++l->host_.opens;
        }
        link_ = std::move(l);
        // The step runs after the lock is released, so the far end sees host().open as true and
        // may queue a greeting.
        link_->step();
        return LinkStatus::Ok;
    }

    void close() override
    {
        if (!link_)
            return;
        {
            std::lock_guard<std::mutex> lock(link_->m_);
            link_->host_.open = false;
            // Unread bytes from the far end are dropped, so the next open starts with empty input.
            link_->toHost_.clear();
        }
        // link_ is emptied before the step, so isOpen is already false while the far end reacts;
        // the local pointer keeps the link alive through that step.
        auto l = std::move(link_);
        link_.reset();
        l->step();
    }

    bool isOpen() const override { return link_ != nullptr; }

    LinkStatus progress(int waitMs, const Canceller* cancel) override
    {
        if (!link_)
            return LinkStatus::NotOpen;
        link_->step();
        // Waits up to waitMs for input (a negative value counts as 0), sleeping at most 5 ms at a
        // time and stepping the far end after each sleep; a waitMs of 12 sleeps 5, 5 and 2.
        const int64_t end = waiter().nowMs() + std::max(waitMs, 0);
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(link_->m_);
                // Queued bytes come before a hang-up, so the host reads the rest before it sees
                // HungUp.
                if (!link_->toHost_.empty())
                    return LinkStatus::Ok;
                if (link_->hungUp_)
                    return fail(LinkStatus::HungUp, EIO);
            }
            // Cancelling or running out of time still returns Ok; callers learn whether bytes came
            // through read or available.
            if (cancel && cancel->cancelled())
                return LinkStatus::Ok;
            const int64_t left = end - waiter().nowMs();
            if (left <= 0)
                return LinkStatus::Ok;
            waiter().sleepMs(static_cast<int>(std::min<int64_t>(left, 5)));
            link_->step();
        }
    }

    LinkStatus read(std::string& out, std::size_t max) override
    {
        if (!link_)
            return fail(LinkStatus::NotOpen, EBADF);
        link_->step();
        std::lock_guard<std::mutex> lock(link_->m_);
        // Takes up to max bytes from the front of the queue. When none are there and the far end
        // hung up, HungUp is reported; otherwise Ok comes with nothing appended.
        const std::size_t n = std::min(max, link_->toHost_.size());
        out.append(link_->toHost_, 0, n);
        link_->toHost_.erase(0, n);
        if (n == 0 && link_->hungUp_)
            return fail(LinkStatus::HungUp, EIO);
        return LinkStatus::Ok;
    }

    std::size_t available() override
    {
        if (!link_)
            return 0;
        link_->step();
        std::lock_guard<std::mutex> lock(link_->m_);
        return link_->toHost_.size();
    }

    LinkStatus write(const char* data, std::size_t n, int timeoutMs, const Canceller* cancel,
                     std::size_t& written) override
    {
        (void)timeoutMs;
        written = 0;
        if (!link_)
            return fail(LinkStatus::NotOpen, EBADF);
        // timeoutMs plays no part: each round fills toPeer_ up to capacity and lets the step drain
        // it, until everything is written or a round adds nothing. With capacity 4 and a far end
        // that takes everything, 10 bytes go as 4, 4 and 2. If the far end never takes, 4 bytes go
        // and the call ends with TimedOut and written 4.
        for (;;) {
            std::size_t put = 0;
            {
                std::lock_guard<std::mutex> lock(link_->m_);
                if (link_->hungUp_)
                    return fail(LinkStatus::HungUp, EIO);
                const std::size_t room =
                    link_->capacity_ > link_->toPeer_.size() ? link_->capacity_ - link_->toPeer_.size() : 0;
                put = std::min(room, n - written);
                link_->toPeer_.append(data + written, put);
            }
            written += put;
            link_->step();  // the far end reads what came
            if (written == n)
                return LinkStatus::Ok;
            if (put == 0)
                return fail(cancel && cancel->cancelled() ? LinkStatus::Cancelled : LinkStatus::TimedOut, 0);
        }
    }

    LinkStatus purgeInput() override
    {
        if (!link_)
            return fail(LinkStatus::NotOpen, EBADF);
        // The step runs before the clear, so anything the far end had ready to send is discarded
        // too.
        link_->step();
        std::lock_guard<std::mutex> lock(link_->m_);
        link_->toHost_.clear();
        return LinkStatus::Ok;
    }

    LinkStatus setLine(const LineSettings& s) override
    {
        if (!link_)
            return fail(LinkStatus::NotOpen, EBADF);
        // Line settings are only recorded for the far end to read through host(); no step runs.
        std::lock_guard<std::mutex> lock(link_->m_);
        link_->host_.line = s;
        return LinkStatus::Ok;
    }

    LinkStatus line(LineSettings& s) override
    {
        if (!link_)
            return fail(LinkStatus::NotOpen, EBADF);
        std::lock_guard<std::mutex> lock(link_->m_);
        s = link_->host_.line;
        return LinkStatus::Ok;
    }

    LinkStatus modemStatus(uint32_t& bits) override
    {
        // bits is 0 on every failure, including a hang-up.
        bits = 0;
        if (!link_)
            return fail(LinkStatus::NotOpen, EBADF);
        link_->step();
        std::lock_guard<std::mutex> lock(link_->m_);
        if (link_->hungUp_)
            return fail(LinkStatus::HungUp, EIO);
        bits = link_->modemBits_;
        return LinkStatus::Ok;
    }

    // A closed transport never reports a hang-up.
    bool hungUp() const override { return link_ && link_->isHungUp(); }

private:
    std::string name_;
    std::shared_ptr<MemoryLink> held_;
    std::shared_ptr<MemoryLink> link_;  // while open
};

// ---------------------------------------------------------------- registry

namespace {

std::mutex g_linksMutex;
// The map is a function-local static; every access goes through g_linksMutex.
std::map<std::string, std::shared_ptr<MemoryLink>>& links()
{
    static std::map<std::string, std::shared_ptr<MemoryLink>> m;
    return m;
}

} // namespace

std::shared_ptr<MemoryLink> addMemoryLink(const std::string& name, std::size_t capacity)
{
    auto l = std::make_shared<MemoryLink>(capacity);
    std::lock_guard<std::mutex> lock(g_linksMutex);
    // Replacing a name leaves alone any transport that already opened the old link; it keeps that
    // link through its shared_ptr.
    links()[name] = l;
    return l;
}

void removeMemoryLink(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_linksMutex);
    // Only the name goes: open transports keep the link, and later opens by name report NotFound.
    links().erase(name);
}

std::shared_ptr<MemoryLink> findMemoryLink(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_linksMutex);
    const auto it = links().find(name);
    return it == links().end() ? nullptr : it->second;
}

std::unique_ptr<Transport> makeMemoryTransport(const std::string& name)
{
    // No link is held, so each open looks the name up again and picks up a link registered after
    // this call.
    return std::make_unique<MemoryTransport>(name, nullptr);
}

std::unique_ptr<Transport> makeMemoryTransport(std::shared_ptr<MemoryLink> link)
{
    // A transport made this way shows "mem:(held)" as its endpoint.
    return std::make_unique<MemoryTransport>("(held)", std::move(link));
}

} // namespace platform
