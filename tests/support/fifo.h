#pragma once
// Named pipes as the tests' serial device that is not ready.
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace kvtest {

// True when nobody holds the pipe open for reading (nor waits in such an
// open): a writer that does not wait is then turned away with ENXIO.
inline bool pipeHasNoReader(const std::string& fifo)
{
    errno = 0;
    const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (w >= 0) {
        ::close(w);
        return false;
    }
    return errno == ENXIO;
}

} // namespace kvtest
