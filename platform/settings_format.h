#pragma once
// The text format of the settings files on its own, for the tests: the
// reader and writer that the store registers with QSettings. Map keys are
// "group/name" as QSettings hands them over. Unlike the other headers of this
// folder it exposes Qt types; only the settings store and its tests use it.
#include <QIODevice>
#include <QSettings>

namespace platform {

bool readSettingsFile(QIODevice& device, QSettings::SettingsMap& map);
bool writeSettingsFile(QIODevice& device, const QSettings::SettingsMap& map);

} // namespace platform
