#include "platform/sha256.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace platform {

namespace {

struct ContextFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

Context start()
{
    Context ctx(EVP_MD_CTX_new());
    if (ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        ctx.reset();
    return ctx;
}

Sha256Result finish(EVP_MD_CTX* ctx)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    if (EVP_DigestFinal_ex(ctx, md, &len) != 1)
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
    if (EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1)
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
        if (EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(n)) != 1)
            return {Sha256Result::HashFailed, {}};
        at += n;
    }
    return finish(ctx.get());
}

} // namespace platform
