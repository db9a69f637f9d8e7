#pragma once
// One conversation with an instrument at a time on a link. A conversation (a
// coefficient write, a wake to the menu, a reading of the instrument) holds
// its link from start to end; another one asking for the link meanwhile is
// refused, and the windows that start conversations listen for the link's
// busy state to disable their buttons. The holder that has the link may nest
// (a coefficient write wakes the instrument on its way).
//
// User-interface thread only: conversations run there and keep the event
// loop turning while they wait, which is how a second one could start.
#include <functional>

namespace kvcomm {

class TQrObjComm;

class TLinkConversation {
public:
    // Takes the link for `holder`; Taken() is false when another holder has it.
    TLinkConversation(TQrObjComm& link, const void* holder);
    ~TLinkConversation();
    TLinkConversation(const TLinkConversation&) = delete;
    TLinkConversation& operator=(const TLinkConversation&) = delete;

    bool Taken() const { return taken_; }
    // The first conversation of its holder (not nested in another one).
    bool Outermost() const { return outermost_; }

    // A conversation holds the link.
    static bool Busy(const TQrObjComm& link);

    // Told, on the user-interface thread, whenever a link becomes busy or free.
    using Listener = std::function<void(const TQrObjComm& link, bool busy)>;
    static int AddListener(Listener listener);
    static void RemoveListener(int id);

private:
    TQrObjComm& link_;
    bool taken_ = false;
    bool outermost_ = false;
};

} // namespace kvcomm
