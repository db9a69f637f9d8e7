#include "platform/sha256.h"

#include <dlfcn.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace platform {

namespace {

// The crypto library is loaded at the first digest, not when a program
// starts: only the update check, the update download and the installer take
// digests. Without it no digest starts (NoDigest).
struct Crypto {
    decltype(&::EVP_MD_CTX_new) ctxNew = nullptr;
    decltype(&::EVP_MD_CTX_free) ctxFree = nullptr;
    decltype(&::EVP_sha256) sha256 = nullptr;
    decltype(&::EVP_DigestInit_ex) init = nullptr;
    decltype(&::EVP_DigestUpdate) update = nullptr;
    decltype(&::EVP_DigestFinal_ex) final = nullptr;
};

template <class Fn>
bool bind(void* library, Fn& fn, const char* name)
{
    fn = reinterpret_cast<Fn>(::dlsym(library, name));
    return fn != nullptr;
}

Crypto loadCrypto()
{
    Crypto c;
    void* library = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return c;
    if (!(bind(library, c.ctxNew, "EVP_MD_CTX_new") && bind(library, c.ctxFree, "EVP_MD_CTX_free") &&
          bind(library, c.sha256, "EVP_sha256") && bind(library, c.init, "EVP_DigestInit_ex") &&
          bind(library, c.update, "EVP_DigestUpdate") && bind(library, c.final, "EVP_DigestFinal_ex")))
        return Crypto{};
    return c;
}

const Crypto& crypto()
{
    static const Crypto c = loadCrypto();
    return c;
}

struct ContextFree {
    void operator()(EVP_MD_CTX* c) const { crypto().ctxFree(c); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

Context start()
{
    const Crypto& c = crypto();
    if (!c.ctxNew)
        return Context();
    Context ctx(c.ctxNew());
    if (ctx && c.init(ctx.get(), c.sha256(), nullptr) != 1)
        ctx.reset();
    return ctx;
}

Sha256Result finish(EVP_MD_CTX* ctx)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    if (crypto().final(ctx, md, &len) != 1)
        return {Sha256Result::HashFailed, {}};
    static const char digits[] = "0123456789abcdef";
    Sha256Result r;
    r.hex.reserve(2 * len);
    for (unsigned i = 0; i < len; ++i) {
        r.hex += digits[md[i] >> 4];
        r.hex += digits[md[i] & 15];
    }
    return r;
}

} // namespace

Sha256Result sha256(std::string_view bytes)
{
    const Context ctx = start();
    if (!ctx)
        return {Sha256Result::NoDigest, {}};
    if (crypto().update(ctx.get(), bytes.data(), bytes.size()) != 1)
        return {Sha256Result::HashFailed, {}};
    return finish(ctx.get());
}

Sha256Result sha256OfFile(int fd, std::size_t chunk)
{
    const Context ctx = start();
    if (!ctx)
        return {Sha256Result::NoDigest, {}};
    std::string buffer(chunk > 0 ? chunk : 32768, '\0');
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {Sha256Result::ReadFailed, {}};
        if (n == 0)
            break;
        if (crypto().update(ctx.get(), buffer.data(), static_cast<std::size_t>(n)) != 1)
            return {Sha256Result::HashFailed, {}};
        at += n;
    }
    return finish(ctx.get());
}

} // namespace platform
