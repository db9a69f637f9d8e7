/* libcurl's curl_easy_setopt and curl_easy_getinfo for the program, which
 * links no libcurl (see curl_loader.cpp). They are defined in C because their
 * last named parameter is of enumeration type: C++ leaves va_start on such a
 * parameter undefined, while in C the enumeration is compatible with the
 * promoted type of its argument. */
#define CURL_DISABLE_TYPECHECK /* the type-checking macros would rename these definitions */
#include <curl/curl.h>

#include <stdarg.h>

#include "platform/curl_entry.h"

/* The value's type follows from the option's number, as libcurl itself reads
 * it: a long, an object or callback pointer, a function pointer, a
 * curl_off_t, or a blob pointer. */
__attribute__((visibility("hidden"))) CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...)
{
    const KvCurlSetopt setopt = kvCurlSetopt();
    if (!setopt)
        return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, option);
    CURLcode rc;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        rc = setopt(handle, option, va_arg(ap, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        rc = setopt(handle, option, va_arg(ap, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        rc = setopt(handle, option, va_arg(ap, void (*)(void)));
    else if (option < CURLOPTTYPE_BLOB)
        rc = setopt(handle, option, va_arg(ap, curl_off_t));
    else
        rc = setopt(handle, option, va_arg(ap, void*));
    va_end(ap);
    return rc;
}

/* Every kind of information is written through a pointer. */
__attribute__((visibility("hidden"))) CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...)
{
    const KvCurlGetinfo getinfo = kvCurlGetinfo();
    if (!getinfo)
        return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, info);
    void* out = va_arg(ap, void*);
    va_end(ap);
    return getinfo(handle, info, out);
}
