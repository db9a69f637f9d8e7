#include "platform/transport.h"

#include <cerrno>
#include <cstring>

namespace platform {

const char* linkStatusName(LinkStatus s)
{
    switch (s) {
    case LinkStatus::Ok: return "ok";
    case LinkStatus::Pending: return "under way";
    case LinkStatus::NotOpen: return "not open";
    case LinkStatus::HungUp: return "hung up";
    case LinkStatus::Cancelled: return "cancelled";
    case LinkStatus::TimedOut: return "timed out";
    case LinkStatus::NotFound: return "not found";
    case LinkStatus::Busy: return "busy";
    case LinkStatus::Refused: return "refused";
    case LinkStatus::Denied: return "denied";
    case LinkStatus::NotSupported: return "not supported";
    case LinkStatus::Failed: return "failed";
    }
    return "failed";
}

LinkStatus linkStatusOfError(int err)
{
    switch (err) {
    case 0: return LinkStatus::Ok;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case EHOSTUNREACH:
    case ENETUNREACH:
        return LinkStatus::NotFound;
    case EBUSY:
    case EWOULDBLOCK:
        return LinkStatus::Busy;
    case EACCES:
    case EPERM:
        return LinkStatus::Denied;
    case ECONNREFUSED: return LinkStatus::Refused;
    case ECANCELED: return LinkStatus::Cancelled;
    case ETIMEDOUT: return LinkStatus::TimedOut;
    case EIO:
    case EPIPE:
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
        return LinkStatus::HungUp;
    case EBADF: return LinkStatus::NotOpen;
    default: return LinkStatus::Failed;
    }
}

std::string Transport::reason(LinkStatus s) const
{
    if (error_ != 0) {
        char buf[256];
        const char* text = ::strerror_r(error_, buf, sizeof buf);
        return text ? text : "error " + std::to_string(error_);
    }
    switch (s) {
    case LinkStatus::HungUp: return "the other end hung up";
    case LinkStatus::NotFound: return "no such device or host";
    case LinkStatus::Busy: return "in use by another program";
    case LinkStatus::Refused: return "connection refused";
    case LinkStatus::Denied: return "permission denied";
    case LinkStatus::TimedOut: return "no answer in time";
    case LinkStatus::Cancelled: return "cancelled";
    case LinkStatus::NotOpen: return "not open";
    default: return linkStatusName(s);
    }
}

} // namespace platform
