#pragma once
// The text format of the settings files on its own, for the store and its
// tests: the reader and writer of the text, the ones that the store registers
// with QSettings, and the names under which the store keeps value names and
// the lines it does not understand. Map keys are "group/name" as QSettings
// hands them over. Unlike the other headers of this folder it exposes Qt
// types; only the settings store and its tests use it.
#include <QByteArray>
#include <QIODevice>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <string>

namespace platform {

// What reading a settings text found besides its values.
struct SettingsTextRead {
    // The first line (from 1) that is neither blank, nor a section line, nor
    // a value the reader understands; 0 when there is none.
    int lineNotUnderstood = 0;
    // False when the text is not UTF-8.
    bool utf8 = true;
    // The map keys of the values read from lines that are not UTF-8 (their
    // bytes that are not UTF-8 taken as U+FFFD).
    QStringList valuesNotUtf8;
    // Why the text was not read in full ("line 3 is not understood"); empty
    // when it was.
    std::string problem() const;
};

// Reads a settings text whatever its line ends (platform/lines.h) into
// `map`: its values, and every line it does not understand (blank lines
// beyond the writer's layout included) under a kept-line name. Blanks at a
// line's end are no part of its value or section name, and a line of blanks
// only is a blank line. The value lines below a section line that is not
// understood are not understood either (their section is not known).
SettingsTextRead readSettingsText(const QByteArray& bytes, QSettings::SettingsMap& map);
// The values of a map that readSettingsText filled, as far as they can be
// trusted: without its kept lines and without the values of lines that are
// not UTF-8.
QSettings::SettingsMap trustedValues(const QSettings::SettingsMap& map, const SettingsTextRead& read);
// The text of `map` as the store writes it, lines ended by LF.
QByteArray settingsText(const QSettings::SettingsMap& map);

// The reader and writer the store registers with QSettings: the text reader
// and writer above, and for the user's settings store (RaVezed.conf) the rule
// that a store that cannot be read in full is never written over (it is kept
// aside under a backup name and the user is told; see settings.h).
bool readSettingsFile(QIODevice& device, QSettings::SettingsMap& map);
bool writeSettingsFile(QIODevice& device, const QSettings::SettingsMap& map);

// A value name in memory: its "/" as "%2F" and its "%" as "%25" (QSettings
// takes a "/" as the end of a group); keyName is the way back.
QString nameKey(const QString& name);
QString keyName(const QString& key);

// The names of kept lines (see settings_format.cpp): whether a name is one,
// the name of the index-th kept line before the value `anchor` (or at the
// section's end when `anchor` is null), and the index and anchor of a name.
bool isKeptLine(const QString& name);
QString keptLineName(int index, const QString* anchor);
bool parseKeptLineName(const QString& name, int& index, bool& anchored, QString& anchor);

} // namespace platform
