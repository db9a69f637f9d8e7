#pragma once
// The components this launcher carries, linked in by the build.
#include <string>

#include "launcher/launcher_core.h"

namespace launcher {

Payloads embeddedPayloads();
// First 12 hex digits of the SHA-256 over the carried components, in order.
const char* buildTag();
// "<version>_<build tag>", the name of the install folder.
std::string embeddedFolderName();

} // namespace launcher
