// The text format of the settings files: the reader of a settings text
// (whatever its line ends), its writer, and the names of value names and
// kept lines in memory.
//
// [Group/Sub]
// "Name"=dword:0000000c
// "Name"="text with \" and \\ escaped"
// "Name"=hex:00,01,ff
// The map keys QSettings hands us are "Group/Sub/Name".
#include "platform/settings_format.h"

#include <QHash>
#include <QMap>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/lines.h"

namespace platform {
namespace {

QString escape(const QString& s)
{
    QString out;
    out.reserve(s.size() + 2);
    for (QChar c : s) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case 0: out += QLatin1String("\\0"); break;
        default: out += c;
        }
    }
    return out;
}

// Reads a quoted text starting at line[pos] == '"'; pos ends after the closing quote.
bool unquote(const QString& line, int& pos, QString& out)
{
    if (pos >= line.size() || line[pos] != '"')
        return false;
    ++pos;
    out.clear();
    while (pos < line.size()) {
        QChar c = line[pos++];
        if (c == '"')
            return true;
        if (c == '\\' && pos < line.size()) {
            QChar e = line[pos++];
            switch (e.unicode()) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case '0': out += QChar(0); break;
            default: out += e;
            }
        } else {
            out += c;
        }
    }
    return false;
}

// A line the reader does not understand (a comment, a damaged line, a kind of
// value it does not know, a blank line other than the one that ends a
// section) is kept in the map as a one-item string list under a name no value
// can have, and written back unchanged. The name ties it to the value line
// that followed it in its section, or to the section's end:
//   <mark><index>:<value key>   the index-th kept line before that value
//   <mark><index>               the index-th kept line at the section's end
// so a kept line keeps its name and its place next to that value however
// often the file is written (a name of its line number would change as soon
// as lines before it come or go). The store never shows them as values.
const QChar KeptLineMark(0x01);

bool isBlankChar(QChar c) { return c == ' ' || c == '\t'; }

// A line of blanks only is a blank line (an editor may pad lines).
bool isBlank(const QString& line) { return std::all_of(line.begin(), line.end(), isBlankChar); }

// The line without the blanks at its end: they are no part of a value or a
// section name (an editor may pad lines).
QString withoutTrailingBlanks(const QString& line)
{
    qsizetype end = line.size();
    while (end > 0 && isBlankChar(line[end - 1]))
        --end;
    return line.left(end);
}

// The group of a section line `[Group]` or `["Group"]`; false when the line
// is not one.
bool parseSectionLine(const QString& line, QString& group)
{
    if (!line.startsWith('['))
        return false;
    const int end = line.lastIndexOf(']');
    if (end <= 0)
        return false;
    int p = 1;
    if (line[1] == '"')
        return unquote(line, p, group);
    group = line.mid(1, end - 1);
    return true;
}

// The value of a line `"Name"=...` from `rest` (after the "="); false when
// the line is not one the reader understands.
bool parseValue(const QString& rest, QVariant& value)
{
    if (rest.startsWith('"')) {
        QString v;
        int q = 0;
        if (!unquote(rest, q, v) || q != rest.size())
            return false;
        value = v;
        return true;
    }
    if (rest.startsWith(QLatin1String("dword:"))) {
        bool ok = false;
        const quint32 v = rest.mid(6).toUInt(&ok, 16);
        if (!ok)
            return false;
        value = QVariant(static_cast<qint32>(v));
        return true;
    }
    if (rest.startsWith(QLatin1String("hex:"))) {
        QByteArray bytes;
        for (const QString& part : rest.mid(4).split(',', Qt::SkipEmptyParts)) {
            bool ok = false;
            const uint b = part.trimmed().toUInt(&ok, 16);
            if (!ok || b > 255)
                return false;
            bytes.append(static_cast<char>(b));
        }
        value = bytes;
        return true;
    }
    return false;
}

QByteArray valueLine(const QString& name, const QVariant& value)
{
    QByteArray out = '"' + escape(name).toUtf8() + "\"=";
    const int type = value.metaType().id();
    if (type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong || type == QMetaType::Bool) {
        out += "dword:" + QByteArray::number(static_cast<quint32>(value.toLongLong()), 16).rightJustified(8, '0');
    } else if (type == QMetaType::QByteArray) {
        const QByteArray b = value.toByteArray();
        out += "hex:";
        for (int i = 0; i < b.size(); ++i) {
            if (i)
                out += ',';
            out += QByteArray::number(static_cast<uchar>(b[i]), 16).rightJustified(2, '0');
        }
    } else {
        out += '"' + escape(value.toString()).toUtf8() + '"';
    }
    return out + '\n';
}

} // namespace

std::string SettingsTextRead::problem() const
{
    if (!utf8)
        return "it is not UTF-8 text";
    if (lineNotUnderstood > 0)
        return "line " + std::to_string(lineNotUnderstood) + " is not understood";
    return {};
}

// A value name may hold any character, but QSettings takes a "/" in a key
// as the end of a group: in memory a name keeps its "/" as "%2F" and its "%"
// as "%25", so names read from a file are written back byte for byte.
QString nameKey(const QString& name)
{
    QString key;
    key.reserve(name.size());
    for (QChar c : name) {
        if (c == '%')
            key += QLatin1String("%25");
        else if (c == '/')
            key += QLatin1String("%2F");
        else
            key += c;
    }
    return key;
}

QString keyName(const QString& key)
{
    QString name;
    name.reserve(key.size());
    for (int i = 0; i < key.size(); ++i) {
        if (key[i] == '%' && i + 2 < key.size() && key[i + 1] == '2' && (key[i + 2] == '5' || key[i + 2] == 'F')) {
            name += key[i + 2] == '5' ? QChar('%') : QChar('/');
            i += 2;
        } else {
            name += key[i];
        }
    }
    return name;
}

bool isKeptLine(const QString& name) { return name.startsWith(KeptLineMark); }

QString keptLineName(int index, const QString* anchor)
{
    QString name = KeptLineMark + QString::number(index).rightJustified(7, '0');
    if (anchor)
        name += ':' + *anchor;
    return name;
}

bool parseKeptLineName(const QString& name, int& index, bool& anchored, QString& anchor)
{
    if (!isKeptLine(name))
        return false;
    int p = 1;
    while (p < name.size() && name[p].isDigit() && name[p].unicode() < 128)
        ++p;
    bool ok = false;
    index = name.mid(1, p - 1).toInt(&ok);
    if (!ok)
        return false;
    anchored = p < name.size();
    if (anchored && name[p] != ':')
        return false;
    anchor = anchored ? name.mid(p + 1) : QString();
    return true;
}

SettingsTextRead readSettingsText(const QByteArray& bytes, QSettings::SettingsMap& map)
{
    SettingsTextRead result;
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    result.utf8 = isValidUtf8(text);
    QStringList lines;
    std::vector<bool> notUtf8;  // by line
    forEachLine(text, [&](std::string_view line) {
        lines.append(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
        notUtf8.push_back(!result.utf8 && !isValidUtf8(line));
    });
    QString group;
    // False after a section line that is not understood: the values below it
    // belong to a section that is not known, until the next section line.
    bool groupKnown = true;
    // Whether the section so far has a line that is not blank (its section
    // line is one): the writer ends every such section with one blank line,
    // which is its layout rather than a line. Blank lines that open the file
    // before any section line are lines of their own.
    bool sectionHasText = false;
    QStringList pending;            // kept lines waiting for the value after them
    QHash<QString, int> keptCount;  // kept lines so far per section and anchor
    const auto prefixed = [&](const QString& name) { return group.isEmpty() ? name : group + '/' + name; };
    const auto flush = [&](const QString* anchor) {
        for (const QString& raw : pending) {
            int& n = keptCount[group + '/' + (anchor ? ':' + *anchor : QString())];
            map.insert(prefixed(keptLineName(n++, anchor)), QVariant(QStringList{raw}));
        }
        pending.clear();
    };
    const auto notUnderstood = [&](int i, const QString& line) {
        pending.append(line);
        if (result.lineNotUnderstood == 0)
            result.lineNotUnderstood = i + 1;
    };
    for (int i = 0; i < lines.size(); ++i) {
        const QString& raw = lines[i];
        QString sectionGroup;
        if (isBlank(raw)) {
            const bool sectionEnds =
                i + 1 == lines.size() || parseSectionLine(withoutTrailingBlanks(lines[i + 1]), sectionGroup);
            if (!(sectionEnds && sectionHasText))
                pending.append(raw);
            continue;
        }
        sectionHasText = true;
        const QString line = withoutTrailingBlanks(raw);
        if (line.startsWith('[')) {
            groupKnown = parseSectionLine(line, sectionGroup);
            if (!groupKnown) {
                notUnderstood(i, raw);
                continue;
            }
            flush(nullptr);
            group = sectionGroup;
            continue;
        }
        int p = 0;
        QString name;
        QVariant value;
        if (!groupKnown || !unquote(line, p, name) || p >= line.size() || line[p] != '=' || isKeptLine(name)
            || !parseValue(line.mid(p + 1), value)) {
            notUnderstood(i, raw);
            continue;
        }
        const QString key = nameKey(name);
        flush(&key);
        map.insert(prefixed(key), value);
        if (notUtf8[static_cast<std::size_t>(i)])
            result.valuesNotUtf8.append(prefixed(key));
    }
    flush(nullptr);
    return result;
}

QSettings::SettingsMap trustedValues(const QSettings::SettingsMap& map, const SettingsTextRead& read)
{
    QSettings::SettingsMap values;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        if (!isKeptLine(it.key().mid(it.key().lastIndexOf('/') + 1)))
            values.insert(it.key(), it.value());
    for (const QString& key : read.valuesNotUtf8)
        values.remove(key);
    return values;
}

QByteArray settingsText(const QSettings::SettingsMap& map)
{
    // One place in a section: a value and the kept lines that come before it.
    // A kept line whose value has gone keeps the place the value had.
    struct Place {
        bool hasValue = false;
        QVariant value;
        QMap<int, QString> kept;  // by index
    };
    struct Section {
        QMap<QString, Place> places;  // by value key, in the map's order
        QMap<int, QString> atEnd;
    };
    QMap<QString, Section> sections;  // by group (everything before the last "/")
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const int slash = it.key().lastIndexOf('/');
        Section& section = sections[slash < 0 ? QString() : it.key().left(slash)];
        const QString key = slash < 0 ? it.key() : it.key().mid(slash + 1);
        int index = 0;
        bool anchored = false;
        QString anchor;
        if (it.value().metaType().id() == QMetaType::QStringList && parseKeptLineName(key, index, anchored, anchor)) {
            const QString raw = it.value().toStringList().value(0);
            (anchored ? section.places[anchor].kept : section.atEnd).insert(index, raw);
            continue;
        }
        Place& place = section.places[key];
        place.hasValue = true;
        place.value = it.value();
    }
    QByteArray out;
    for (auto s = sections.constBegin(); s != sections.constEnd(); ++s) {
        bool text = false;  // a line that is not blank written in this section
        const auto keep = [&](const QString& raw) {
            out += raw.toUtf8() + '\n';
            text = text || !isBlank(raw);
        };
        if (!s.key().isEmpty() || !out.isEmpty()) {
            out += "[\"" + escape(s.key()).toUtf8() + "\"]\n";
            text = true;
        }
        for (auto p = s.value().places.constBegin(); p != s.value().places.constEnd(); ++p) {
            for (const QString& raw : p.value().kept)
                keep(raw);
            if (p.value().hasValue) {
                out += valueLine(keyName(p.key()), p.value().value);
                text = true;
            }
        }
        for (const QString& raw : s.value().atEnd)
            keep(raw);
        if (text)
            out += '\n';
    }
    return out;
}

} // namespace platform
