#pragma once
// libcurl is loaded at the first call of one of its functions (see
// curl_loader.cpp). When it cannot be, the calls fail as a transfer that
// could not start; this says why, for the message of the command that failed.
#include <string>

namespace platform {

// Empty once libcurl is loaded and whole; else why it is not, e.g.
// "libcurl.so.4 could not be loaded: libcurl.so.4: cannot open shared object
// file: No such file or directory". Loads it when no call did yet.
std::string curlUnavailable();

} // namespace platform
