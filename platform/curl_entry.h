#pragma once
/* The two libcurl functions that take a variable argument, as curl_loader.cpp
 * loaded them, for curl_varargs.c, which defines their entry points in C: C
 * lets va_start name a parameter of enumeration type, C++ does not. Readable
 * from C and C++; each gives null while libcurl cannot be loaded. */
#include <curl/curl.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef CURLcode (*KvCurlSetopt)(CURL* handle, CURLoption option, ...);
typedef CURLcode (*KvCurlGetinfo)(CURL* handle, CURLINFO info, ...);

__attribute__((visibility("hidden"))) KvCurlSetopt kvCurlSetopt(void);
__attribute__((visibility("hidden"))) KvCurlGetinfo kvCurlGetinfo(void);

#ifdef __cplusplus
}
#endif
