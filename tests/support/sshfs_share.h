#pragma once
// Hard links as a folder mounted with sshfs shows them: link(2) makes the
// new name on the server and answers 0, but the two names of the one file
// show as two files of one link each (inode numbers of their own), and a
// link to a name that now exists fails with EEXIST. Code run by
// OnAnSshfsShare meets this in its own calls of link(2) and linkat(2): each
// is carried out as a new file of that name holding the bytes, mode and
// times of the first (what the program sees of such a link), made only
// where no file has that name. The rest is the test's own disk.
#include <cerrno>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "support/answered_calls.h"

namespace kvtest {

// The file `from` given the name `to` as sshfs shows a hard link: 0, or
// the error number link(2) would give.
inline int LinkAsSshfsShowsIt(int fromDir, const char* from, int toDir, const char* to)
{
    const int in = ::openat(fromDir, from, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return EPERM;
    }
    const int out = ::openat(toDir, to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return err;
    }
    char buf[1 << 16];
    ssize_t n = 0;
    int err = 0;
    while ((n = ::read(in, buf, sizeof buf)) > 0)
        if (::write(out, buf, std::size_t(n)) != n) {
            err = errno ? errno : EIO;
            break;
        }
    if (n < 0)
        err = errno;
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    ::close(in);
    ::close(out);
    if (err)
        ::unlinkat(toDir, to, 0);
    return err;
}

// Runs fn on a thread of its own whose hard links are made as sshfs shows
// them; false (fn not run) when that cannot be set up here.
inline bool OnAnSshfsShare(const std::function<void()>& fn)
{
    std::vector<long> nrs = {__NR_linkat};
#ifdef __NR_link
    nrs.push_back(__NR_link);
#endif
    return WithCallsAnswered(
        nrs,
        [](const HeldSysCall& c) {
            const auto text = [](uint64_t p) { return reinterpret_cast<const char*>(static_cast<uintptr_t>(p)); };
            if (c.nr == __NR_linkat)
                return LinkAsSshfsShowsIt(int(c.args[0]), text(c.args[1]), int(c.args[2]), text(c.args[3]));
            return LinkAsSshfsShowsIt(AT_FDCWD, text(c.args[0]), AT_FDCWD, text(c.args[1]));
        },
        fn);
}

} // namespace kvtest
