#pragma once
// Common ground of the fuzz targets: a private home for settings and files (as
// the tests' main gives the tests), a prompt that answers every question with
// its default, a reader of the input's bytes, and the check that stops the run
// when a stated property does not hold (libFuzzer then keeps the input).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

#include "platform/prompt.h"

namespace kvfuzz {

[[noreturn]] inline void fail(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "\nProperty does not hold: %s\n%s\n", what, detail.c_str());
    std::abort();
}

inline void check(bool holds, const char* what)
{
    if (!holds)
        fail(what);
}

// A private folder made once per run and removed at its end; XDG_CONFIG_HOME,
// XDG_DATA_HOME and KV_SYSTEM_CONFIG_DIR point into it, and a scripted prompt
// answers every message with its default and cancels every choice.
inline const std::filesystem::path& home()
{
    static const std::filesystem::path dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string root = base && *base ? base : (std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp");
        std::string templ = root + "/kvfuzz-XXXXXX";
        if (!mkdtemp(templ.data()))
            std::abort();
        const std::filesystem::path p(templ);
        for (const char* sub : {"config", "data", "system", "work"})
            std::filesystem::create_directories(p / sub);
        setenv("XDG_CONFIG_HOME", (p / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (p / "data").c_str(), 1);
        setenv("KV_SYSTEM_CONFIG_DIR", (p / "system").c_str(), 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        static platform::ScriptedPrompt scripted;
        scripted.lenient = true;
        platform::setPrompt(&scripted);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(home(), ec);
        });
        return p;
    }();
    return dir;
}

// The scripted prompt, its record cleared (call once per input).
inline platform::ScriptedPrompt& prompt()
{
    home();
    auto& p = dynamic_cast<platform::ScriptedPrompt&>(platform::prompt());
    p.clear();
    p.messages.clear();
    return p;
}

// An empty folder for the files of one input.
inline std::filesystem::path workFolder()
{
    const std::filesystem::path dir = home() / "work";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        std::filesystem::remove_all(e.path(), ec);
    return dir;
}

// The input taken from the front: single bytes and pieces, then the rest.
class Input {
public:
    Input(const uint8_t* data, std::size_t size) : p_(reinterpret_cast<const char*>(data)), n_(size) {}

    bool empty() const { return n_ == 0; }
    uint8_t byte()
    {
        if (n_ == 0)
            return 0;
        --n_;
        return static_cast<uint8_t>(*p_++);
    }
    // A piece of at most `max` bytes whose length is given by the next byte.
    std::string piece(std::size_t max = 255)
    {
        const std::size_t len = std::min<std::size_t>({byte(), max, n_});
        std::string s(p_, len);
        p_ += len;
        n_ -= len;
        return s;
    }
    // Bytes up to the next `end` (not included) or the end of the input.
    std::string until(char end)
    {
        const void* at = std::memchr(p_, end, n_);
        const std::size_t len = at ? static_cast<std::size_t>(static_cast<const char*>(at) - p_) : n_;
        std::string s(p_, len);
        p_ += len;
        n_ -= len;
        if (n_ > 0) {
            ++p_;
            --n_;
        }
        return s;
    }
    double real()
    {
        double v = 0;
        if (n_ >= sizeof v) {
            std::memcpy(&v, p_, sizeof v);
            p_ += sizeof v;
            n_ -= sizeof v;
        }
        return v;
    }
    // A little-endian 32-bit signed number; 0 when fewer than four bytes are left.
    int32_t int32()
    {
        uint32_t v = 0;
        if (n_ >= sizeof v) {
            for (std::size_t i = 0; i < sizeof v; ++i)
                v |= uint32_t(uint8_t(p_[i])) << (8 * i);
            p_ += sizeof v;
            n_ -= sizeof v;
        }
        return static_cast<int32_t>(v);
    }
    std::string rest()
    {
        std::string s(p_, n_);
        p_ += n_;
        n_ = 0;
        return s;
    }

private:
    const char* p_;
    std::size_t n_;
};

} // namespace kvfuzz
