/*
 * Stores the connected event function and forwards each event to it, answering 0 while none is
 * set.
 */
#include "terminal/data/extension_hook.h"

namespace kvdata {

ExtensionEventFn ExtensionEventHook = nullptr;

int32_t RaiseExtensionEvent(int32_t code, intptr_t a, intptr_t b, intptr_t c)
{
    return ExtensionEventHook ? ExtensionEventHook(code, a, b, c) : 0;
}

} // namespace kvdata
