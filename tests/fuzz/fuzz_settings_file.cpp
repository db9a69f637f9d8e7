// Fuzz target of the settings file format (the store's reader and writer):
// whatever a file holds is read, written as the store writes it, and read
// again. Properties: the second reading gives the same values (names, groups,
// kinds and contents) and the same lines it did not understand, under the
// same names (their sections and the values they stand before) and in the
// same order; writing that again gives the same bytes; the file written,
// with its line ends made CR LF, CR, LF CR or CR CR LF, with or without one
// after its last line (when that line is not empty), reads the same again.
#include <cstddef>
#include <cstdint>
#include <string>

#include <QBuffer>
#include <QByteArray>

#include "fuzz_support.h"
#include "platform/settings_format.h"
#include "tests/support/line_ends.h"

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
    // Without a line end after it an empty last line is no line at all, so
    // those forms count only when the last line holds something.
    const std::string writtenText = written.toStdString();
    const auto lines = platform::splitLines(writtenText);
    const bool lastLineEmpty = !lines.empty() && lines.back().empty();
    for (const auto& form : kvtest::lineEndForms(writtenText))
        if (!(lastLineEmpty && form.name.find("no last line end") != std::string::npos)
            && read(QByteArray::fromStdString(form.text)) != first)
            kvfuzz::fail("every line-end form of the file written reads the same",
                         form.name + ":\n" + form.text);
    return 0;
}
