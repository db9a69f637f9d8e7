#pragma once
// Tests of what the program reads at start begin from empty settings: the
// user's and the machine's store, and the values directly under Software\QRX.
#include <filesystem>

#include "platform/settings.h"

namespace kvtest {

inline void emptySettingsStores()
{
    for (auto hive : {platform::Hive::CurrentUser, platform::Hive::LocalMachine}) {
        const std::filesystem::path main = platform::settingsFilePath(hive);
        std::filesystem::remove(main);
        std::filesystem::remove(main.parent_path().parent_path() / "QRX.conf");
    }
}

} // namespace kvtest
