// The file-creation mask as the process reads it: each case runs in a child
// process, since the mask is read once per process.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs in a fresh child: sets `mask`, reads it back through the platform and
// checks that reading it left it as it was. Exit code 0 when both hold.
int childReads(mode_t mask)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::umask(mask);
        const mode_t seen = platform::fileCreationMask();
        const mode_t after = ::umask(0);
        ::_exit(seen == mask && after == mask ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

TEST(Process, FileCreationMaskIsTheOneSetAndReadingLeavesIt)
{
    for (mode_t mask : {0000, 0002, 0022, 0027, 0077, 0777})
        EXPECT_EQ(childReads(mask), 0) << std::oct << mask;
}
