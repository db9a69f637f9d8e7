#pragma once
// Folders of the program's own files.
#include <string>

namespace platform {

// The per-user data folder of the terminal program's own files (station file,
// station register, call-list logs): $XDG_DATA_HOME/QRX/RaVezed/, by default
// ~/.local/share/QRX/RaVezed/, with a "/" at its end. Created (mode 0700) when
// missing; a folder that cannot be created is still returned, and writing to
// it then fails with the reason.
std::string userDataFolder();

// The user's data folder itself: $XDG_DATA_HOME when it is an absolute path,
// else ~/.local/share; no "/" at its end, nothing created.
std::string dataHomeFolder();

} // namespace platform
