#pragma once
// Drives the stand-in extension library from a test: the same file the
// program's gateway loads, opened once more to reach its control functions.
#include <dlfcn.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

namespace kvtest {

class StubExtension {
public:
    // The folder that holds the stand-in under the real library's file name.
    static std::string folder() { return KV_STUB_EXTENSION_DIR; }

    StubExtension()
    {
        const std::string path = folder() + "/libVYT_Import151.so";
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_)
            throw std::runtime_error("stand-in extension not found: " + path);
        reset();
    }
    ~StubExtension()
    {
        if (handle_)
            dlclose(handle_);
    }

    void reset() { call<void (*)()>("StubReset")(); }
    void setAnswer(int32_t code, int32_t answer) { call<void (*)(int32_t, int32_t)>("StubSetAnswer")(code, answer); }
    void setImportAnswer(int32_t answer) { call<void (*)(int32_t)>("StubSetImportAnswer")(answer); }
    void consume(int byte) { call<void (*)(int)>("StubConsume")(byte); }
    std::string log() { return call<const char* (*)()>("StubLog")(); }
    const void* host() { return call<const void* (*)()>("StubHost")(); }
    bool lastCallOn(std::thread::id id)
    {
        return call<int (*)(const std::thread::id*)>("StubLastCallOnThread")(&id) != 0;
    }

private:
    template <class F>
    F call(const char* name)
    {
        void* sym = dlsym(handle_, name);
        if (!sym)
            throw std::runtime_error(std::string("stand-in lacks ") + name);
        return reinterpret_cast<F>(sym);
    }
    void* handle_ = nullptr;
};

} // namespace kvtest
