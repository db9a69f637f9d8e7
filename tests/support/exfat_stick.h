#pragma once
// A real exFAT file system, as a USB stick carries it, mounted over a folder
// for as long as the object lives: an image file formatted by mkfs.exfat, on
// a loop device, mounted through FUSE by exfat-fuse (no hard links; modes are
// taken without a word). It needs root, /dev/fuse, a free loop device and the
// tools; where any is missing, ok() is false and why() says what.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvtest {

class ExfatStick {
public:
    // Mounts a new, empty exFAT file system over `folder` (which must be empty).
    explicit ExfatStick(const std::filesystem::path& folder) : folder_(folder)
    {
        namespace fs = std::filesystem;
        if (::geteuid() != 0) {
            why_ = "a loop device needs root";
            return;
        }
        for (const char* tool : {"/dev/fuse", "/usr/sbin/mkfs.exfat", "/sbin/mount.exfat-fuse", "/usr/sbin/losetup"})
            if (!fs::exists(tool)) {
                why_ = std::string("no ") + tool;
                return;
            }
        image_ = folder.parent_path() / (folder.filename().string() + ".exfat.img");
        {
            std::ofstream f(image_, std::ios::binary);
        }
        std::error_code ec;
        fs::resize_file(image_, 32u << 20, ec);
        if (ec || !run("/usr/sbin/mkfs.exfat '" + image_.string() + "'")) {
            why_ = "mkfs.exfat failed";
            return;
        }
        // Two programs may ask for the same free device at once: try again.
        for (int attempt = 0; attempt < 5 && loop_.empty(); ++attempt)
            loop_ = output("/usr/sbin/losetup -f --show '" + image_.string() + "'");
        if (loop_.rfind("/dev/loop", 0) != 0) {
            why_ = "no loop device";
            loop_.clear();
            return;
        }
        if (!run("/sbin/mount.exfat-fuse '" + loop_ + "' '" + folder.string() + "'")) {
            why_ = "mount.exfat-fuse failed";
            return;
        }
        mounted_ = true;
        // The mount is there once the folder is on FUSE.
        constexpr long FuseMagic = 0x65735546;
        for (int waited = 0; waited < 10000; waited += 10) {
            struct statfs st;
            if (::statfs(folder.c_str(), &st) == 0 && st.f_type == FuseMagic)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        why_ = "the exFAT file system did not appear";
    }

    ~ExfatStick()
    {
        if (mounted_)
            run("umount '" + folder_.string() + "' || umount -l '" + folder_.string() + "'");
        if (!loop_.empty())
            run("/usr/sbin/losetup -d '" + loop_ + "'");
        if (!image_.empty()) {
            std::error_code ec;
            std::filesystem::remove(image_, ec);
        }
    }
    ExfatStick(const ExfatStick&) = delete;
    ExfatStick& operator=(const ExfatStick&) = delete;

    bool ok() const { return why_.empty(); }
    const std::string& why() const { return why_; }

private:
    static bool run(const std::string& command)
    {
        const int rc = std::system((command + " >/dev/null 2>&1").c_str());
        return rc != -1 && WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
    }
    static std::string output(const std::string& command)
    {
        std::string out;
        if (FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r")) {
            char buf[256];
            while (std::fgets(buf, sizeof buf, p))
                out += buf;
            ::pclose(p);
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }

    std::filesystem::path folder_;
    std::filesystem::path image_;
    std::string loop_;
    bool mounted_ = false;
    std::string why_;
};

} // namespace kvtest
