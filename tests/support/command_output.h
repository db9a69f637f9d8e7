#pragma once
// Running a command of a test (a reference script, pdftotext) through the
// shell and taking what it writes to its standard output.
#include <cstdio>
#include <string>

namespace kvtest {

// The standard output of `cmd`; *status, when asked for, its exit status as
// pclose gives it (-1 when the command could not be started).
inline std::string commandOutput(const std::string& cmd, int* status = nullptr)
{
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) {
        if (status)
            *status = -1;
        return out;
    }
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    const int rc = ::pclose(p);
    if (status)
        *status = rc;
    return out;
}

} // namespace kvtest
