// Fuzz target of the settings file format (the store's reader and writer):
// whatever a file holds is read, written as the store writes it, and read
// again. Properties: the second reading gives the same values (names, groups,
// kinds and contents) and the same lines it did not understand, under the
// same names (their sections and the values they stand before) and in the
// same order; writing that again gives the same bytes.
#include <cstddef>
#include <cstdint>

#include <QBuffer>
#include <QByteArray>

#include "fuzz_support.h"
#include "platform/settings_format.h"

namespace {

QByteArray write(const QSettings::SettingsMap& map)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    kvfuzz::check(platform::writeSettingsFile(buffer, map), "the writer writes");
    return bytes;
}

QSettings::SettingsMap read(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QSettings::SettingsMap map;
    kvfuzz::check(platform::readSettingsFile(buffer, map), "the reader reads");
    return map;
}

std::string describe(const QSettings::SettingsMap& map)
{
    std::string s;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        s += "[" + it.key().toStdString() + "] " + it.value().typeName() + " " +
             it.value().toString().toStdString() + "\n";
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QSettings::SettingsMap first = read(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    const QByteArray written = write(first);
    const QSettings::SettingsMap second = read(written);
    if (second != first)
        kvfuzz::fail("the file written reads back as the values read",
                     "read:\n" + describe(first) + "read back:\n" + describe(second) + "written:\n" +
                         written.toStdString());
    kvfuzz::check(write(second) == written, "writing what was read back gives the same bytes");
    return 0;
}
