#pragma once
// A folder of the test's own disk that counts as a share (a network file
// system other computers write) for as long as the object lives: the mount
// table the program reads (platform::setMountTableForTests) names the
// folder's device with a network type. Processes forked meanwhile see it so
// too.
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/file_system.h"

namespace kvtest {

class ShareFolder {
public:
    // `table` is where the mount table is written (outside `folder`);
    // `type` is the network file system's type as a mount table names it.
    ShareFolder(const std::filesystem::path& folder, const std::filesystem::path& table,
                const std::string& type = "nfs4")
    {
        struct stat st;
        if (::stat(folder.c_str(), &st) != 0)
            return;
        std::ofstream out(table, std::ios::binary | std::ios::trunc);
        out << "40 30 " << major(st.st_dev) << ":" << minor(st.st_dev) << " / " << folder.string()
            << " rw,relatime shared:7 - " << type << " server:/export rw,vers=4.2\n";
        out.close();
        ok_ = bool(out);
        if (ok_)
            platform::setMountTableForTests(table.string());
    }
    ~ShareFolder() { platform::setMountTableForTests({}); }
    ShareFolder(const ShareFolder&) = delete;
    ShareFolder& operator=(const ShareFolder&) = delete;

    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

} // namespace kvtest
