/*
 * Keeps, for each link, which holder has it and how deep its conversations nest, in a process-wide
 * map. A conversation takes the link when it is built and gives it back when it is destroyed.
 * Listeners in a process-wide list are told when a link's depth rises from zero and when it falls
 * back to zero, so they hear one busy and one free for each outermost conversation.
 */
#include "terminal/comm/link_conversation.h"

#include <map>
#include <utility>
#include <vector>

namespace kvcomm {

namespace {

struct Holding {
    const void* holder = nullptr;
    int depth = 0;
};

std::map<const TQrObjComm*, Holding>& holdings()
{
    static std::map<const TQrObjComm*, Holding> h;
    return h;
}

std::vector<std::pair<int, TLinkConversation::Listener>>& listeners()
{
    static std::vector<std::pair<int, TLinkConversation::Listener>> l;
    return l;
}

void tell(const TQrObjComm& link, bool busy)
{
    // A listener may add or remove listeners; tell the ones there now.
    const auto now = listeners();
    for (const auto& [id, l] : now)
        if (l)
            l(link, busy);
}

} // namespace

TLinkConversation::TLinkConversation(TQrObjComm& link, const void* holder) : link_(link)
{
    Holding& h = holdings()[&link];
    // A refused conversation leaves taken_ false, so its destructor touches neither the map nor
    // the listeners.
    if (h.depth > 0 && h.holder != holder)
        return;
    taken_ = true;
    outermost_ = h.depth == 0;
    h.holder = holder;
    ++h.depth;
    if (outermost_)
        tell(link_, true);
}

TLinkConversation::~TLinkConversation()
{
    if (!taken_)
        return;
    auto it = holdings().find(&link_);
    if (it == holdings().end())
        return;
    // Nested conversations only lower the depth; the entry is erased and listeners are told the
    // link is free only when the outermost one ends.
    if (--it->second.depth <= 0) {
        holdings().erase(it);
        tell(link_, false);
    }
}

bool TLinkConversation::Busy(const TQrObjComm& link)
{
    auto it = holdings().find(&link);
    return it != holdings().end() && it->second.depth > 0;
}

int TLinkConversation::AddListener(Listener listener)
{
    static int next = 0;
    listeners().emplace_back(++next, std::move(listener));
    return next;
}

void TLinkConversation::RemoveListener(int id)
{
    auto& l = listeners();
    for (auto it = l.begin(); it != l.end(); ++it)
        if (it->first == id) {
            l.erase(it);
            return;
        }
}

} // namespace kvcomm
