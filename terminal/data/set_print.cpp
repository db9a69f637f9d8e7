// The print of a set as it was read (each file's identity, size, time and
// hash), which a later write compares to find a change by another program.
#include "terminal/data/set_commit.h"

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "terminal/data/commit_record.h"
#include "terminal/data/safe_file.h"

namespace kvdata {

namespace {

const char* const PrintExts[5] = {".KV5", ".OX2", ".OP2", ".GP2", ".RF2"};

std::unique_ptr<TSetPrint> g_openPrint;

} // namespace

TSetPrint SetPrintOf(const std::string& Base)
{
    TSetPrint p;
    p.Base = Base;
    for (std::size_t i = 0; i < p.Files.size(); ++i) {
        const std::string path = FindFileCaseless(Base + PrintExts[i]);
        const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        TSetPrint::TFile& f = p.Files[i];
        // What the file holds as well: a change that keeps its size within
        // the time stamp's resolution (two seconds on FAT) shows only there.
        f.Hash = FileContentOfFd(fd).Hash;
        ::close(fd);
        f.Present = true;
        f.Dev = uint64_t(st.st_dev);
        f.Ino = uint64_t(st.st_ino);
        f.Size = uint64_t(st.st_size);
        f.MTimeNs = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    }
    return p;
}

void TakeOpenSetPrint(const std::string& Base) { g_openPrint = std::make_unique<TSetPrint>(SetPrintOf(Base)); }

void ForgetOpenSetPrint() { g_openPrint.reset(); }

const TSetPrint* OpenSetPrintFor(const std::string& Base)
{
    return g_openPrint && g_openPrint->Base == Base ? g_openPrint.get() : nullptr;
}

} // namespace kvdata
