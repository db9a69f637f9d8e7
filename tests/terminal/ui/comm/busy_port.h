#pragma once
// A pseudo-terminal that another program holds open: opening it again fails
// with the system's "Device or resource busy".
#include <pty.h>
#include <unistd.h>

#include <string>

#include "platform/serial.h"

namespace kvtest {

struct BusyPort {
    BusyPort()
    {
        char name[128];
        int slave = -1;
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            ::close(slave);
            path = name;
            holder.open(path);
        }
    }
    ~BusyPort()
    {
        holder.close();
        if (master >= 0)
            ::close(master);
    }
    BusyPort(const BusyPort&) = delete;
    BusyPort& operator=(const BusyPort&) = delete;
    int master = -1;
    std::string path;
    platform::SerialPort holder;
};

} // namespace kvtest
