#pragma once
// The multigraph window as the extension library reaches it through the host
// services: the library creates its own multigraph for an imported set, fills
// its ten slots with the set's fields and sets its axes' titles.
#include "extension/host_services.h"

namespace kvui {

// Fills the multigraph members of the host services.
void addMultigraphServices(HostServices& h);

} // namespace kvui
