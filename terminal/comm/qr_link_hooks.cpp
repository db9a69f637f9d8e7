// The registry of every link: the process-wide hooks raised as links close
// and characters arrive, and the links by their Id for other threads.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "terminal/comm/qr_obj_comm.h"

namespace kvcomm {

namespace {

struct Hooks {
    TQrObjComm::LinkHook linkClosed;
    TQrObjComm::LinkHook closeGuard;
    TQrObjComm::CharOfferHook charOffer;
};

std::mutex g_hooksMutex;
std::shared_ptr<const Hooks> g_hooks = std::make_shared<Hooks>();

std::shared_ptr<const Hooks> hooks()
{
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    return g_hooks;
}

template <typename F>
void changeHooks(F change)
{
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    auto h = std::make_shared<Hooks>(*g_hooks);
    change(*h);
    g_hooks = std::move(h);
}

// Every link by its Id, so another thread can find a link or learn that it
// is gone. Recursive: a link may be made or closed inside WithLink.
std::recursive_mutex g_linksMutex;
std::map<uint64_t, TQrObjComm*>& linksById()
{
    static std::map<uint64_t, TQrObjComm*> m;
    return m;
}
std::atomic<uint64_t> g_nextLinkId{1};

} // namespace

void TQrObjComm::SetLinkClosedHook(LinkHook hook)
{
    changeHooks([&](Hooks& h) { h.linkClosed = std::move(hook); });
}

void TQrObjComm::SetCloseGuardHook(LinkHook hook)
{
    changeHooks([&](Hooks& h) { h.closeGuard = std::move(hook); });
}

void TQrObjComm::SetCharOfferHook(CharOfferHook hook)
{
    changeHooks([&](Hooks& h) { h.charOffer = std::move(hook); });
}

bool TQrObjComm::OfferChar(unsigned char ch, int position)
{
    const auto h = hooks();
    return h->charOffer && h->charOffer(ch, position) != 0;
}

bool TQrObjComm::WithLink(uint64_t id, const std::function<void(TQrObjComm& link)>& fn)
{
    std::lock_guard<std::recursive_mutex> lock(g_linksMutex);
    const auto it = linksById().find(id);
    if (it == linksById().end())
        return false;
    fn(*it->second);
    return true;
}

uint64_t TQrObjComm::NextLinkId() { return g_nextLinkId++; }

void TQrObjComm::RegisterLink(uint64_t id, TQrObjComm* link)
{
    std::lock_guard<std::recursive_mutex> lock(g_linksMutex);
    linksById()[id] = link;
}

void TQrObjComm::ForgetLink(uint64_t id)
{
    std::lock_guard<std::recursive_mutex> lock(g_linksMutex);
    linksById().erase(id);
}

void TQrObjComm::RaiseCloseHooks(TQrObjComm& link)
{
    const auto h = hooks();
    if (h->linkClosed)
        h->linkClosed(link);
    if (h->closeGuard)
        h->closeGuard(link);
}

} // namespace kvcomm
