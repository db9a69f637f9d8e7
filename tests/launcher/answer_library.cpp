// A stand-in extension library whose entry point answers every event with
// KV_ANSWER, so a test can tell which of two library files was loaded.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t VytNative(int32_t, intptr_t, intptr_t, intptr_t)
{
    return KV_ANSWER;
}
