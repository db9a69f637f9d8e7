// libcurl is loaded the first time one of its functions is called, not when
// the program starts: the HTTP, FTP and SMTP code (mail, the FTP harvest, the
// update download) serves commands most runs never give, and libcurl brings
// some twenty libraries of its own that every start would map and relocate.
//
// The functions the program calls are defined here under their own names and
// go to the library's (the two that take a variable argument in
// curl_varargs.c), found in it once (thread-safe). The program links no
// libcurl, so these are the definitions its calls reach; libcurl's own calls
// among its functions stay inside the library (it is loaded privately).
// When the library cannot be loaded, curl_easy_init gives no handle and
// curl_global_init fails, which every caller reports as the transfer's
// failure; the reason is traced.
#define CURL_DISABLE_TYPECHECK  // the type-checking macros would rename these definitions
#include <curl/curl.h>

#include <dlfcn.h>

#include <string>

#include "platform/curl_entry.h"
#include "platform/curl_loader.h"
#include "platform/trace.h"

namespace {

struct CurlFunctions {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_easy_escape) easy_escape = nullptr;
    decltype(&::curl_free) free = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    std::string problem;  // empty when every function was found
};

template <class Fn>
bool bind(void* library, Fn& fn, const char* name)
{
    fn = reinterpret_cast<Fn>(::dlsym(library, name));
    return fn != nullptr;
}

CurlFunctions load()
{
    CurlFunctions f;
    void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        f.problem = std::string("libcurl.so.4 could not be loaded: ") + (why ? why : "unknown reason");
        platform::trace(f.problem);
        return f;
    }
    const bool all = bind(library, f.global_init, "curl_global_init") && bind(library, f.easy_init, "curl_easy_init") &&
                     bind(library, f.easy_setopt, "curl_easy_setopt") &&
                     bind(library, f.easy_perform, "curl_easy_perform") &&
                     bind(library, f.easy_getinfo, "curl_easy_getinfo") &&
                     bind(library, f.easy_cleanup, "curl_easy_cleanup") &&
                     bind(library, f.easy_strerror, "curl_easy_strerror") &&
                     bind(library, f.easy_escape, "curl_easy_escape") && bind(library, f.free, "curl_free") &&
                     bind(library, f.slist_append, "curl_slist_append") &&
                     bind(library, f.slist_free_all, "curl_slist_free_all");
    if (!all) {
        CurlFunctions none;  // the library stays loaded, unused
        none.problem = "libcurl.so.4 could not be loaded: a function is missing from it";
        platform::trace(none.problem);
        return none;
    }
    return f;
}

// The library's functions, loaded at the first call from any thread.
const CurlFunctions& curl()
{
    static const CurlFunctions f = load();
    return f;
}

} // namespace

std::string platform::curlUnavailable() { return curl().problem; }

// The definitions stay inside the program or library that carries them: the
// extension library does not offer libcurl's names to its host.
#define KV_PRIVATE __attribute__((visibility("hidden")))

extern "C" {

KvCurlSetopt kvCurlSetopt(void) { return curl().easy_setopt; }

KvCurlGetinfo kvCurlGetinfo(void) { return curl().easy_getinfo; }

KV_PRIVATE CURLcode curl_global_init(long flags)
{
    const auto& f = curl();
    return f.global_init ? f.global_init(flags) : CURLE_FAILED_INIT;
}

KV_PRIVATE CURL* curl_easy_init(void)
{
    const auto& f = curl();
    return f.easy_init ? f.easy_init() : nullptr;
}

KV_PRIVATE CURLcode curl_easy_perform(CURL* handle)
{
    const auto& f = curl();
    return f.easy_perform ? f.easy_perform(handle) : CURLE_FAILED_INIT;
}

KV_PRIVATE void curl_easy_cleanup(CURL* handle)
{
    const auto& f = curl();
    if (f.easy_cleanup)
        f.easy_cleanup(handle);
}

KV_PRIVATE const char* curl_easy_strerror(CURLcode code)
{
    const auto& f = curl();
    return f.easy_strerror ? f.easy_strerror(code) : "libcurl could not be loaded";
}

KV_PRIVATE char* curl_easy_escape(CURL* handle, const char* text, int length)
{
    const auto& f = curl();
    return f.easy_escape ? f.easy_escape(handle, text, length) : nullptr;
}

KV_PRIVATE void curl_free(void* p)
{
    const auto& f = curl();
    if (f.free)
        f.free(p);
}

KV_PRIVATE curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
    const auto& f = curl();
    return f.slist_append ? f.slist_append(list, text) : nullptr;
}

KV_PRIVATE void curl_slist_free_all(curl_slist* list)
{
    const auto& f = curl();
    if (f.slist_free_all)
        f.slist_free_all(list);
}

} // extern "C"
