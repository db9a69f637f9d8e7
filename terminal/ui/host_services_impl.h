#pragma once
// The host services the terminal program offers the extension library, and
// the connection of the library to the program's hooks (received characters,
// closing links, the set reader's event).
#include "extension/host_services.h"

namespace kvui {

// The program's table, filled once; members whose parts are not built are null.
const HostServices& programHostServices();

// Hands the table to the extension binding and connects the gateway to the
// links' character offer and close notification and to the set reader.
void connectExtension();

} // namespace kvui
