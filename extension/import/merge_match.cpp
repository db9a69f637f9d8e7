// Time matching, the merged table and its text.
#include "extension/import/merge_match.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/text.h"

namespace vytmerge {

namespace {

using std::string;
using std::string_view;
using Entry = std::pair<std::int64_t, std::uint32_t>;

[[noreturn]] void fail(const string& message) { throw std::runtime_error(message); }

void checkTolerance(std::int64_t tolerance)
{
    if (tolerance < 0 || tolerance > kMaxTolerance)
        fail("Tolerance outside 0-10 seconds");
}

bool earlier(const Entry& e, std::int64_t t) { return e.first < t; }

// First entry whose time is not before t, searching from `from`, before which
// every entry is known to be earlier than t: doubling steps, then a binary
// search. Master rows in time order cost little more than a walk.
std::size_t lowerBoundFrom(const std::vector<Entry>& s, std::size_t from, std::int64_t t)
{
    const std::size_t n = s.size();
    std::size_t lo = from, hi = from, step = 1;
    while (hi < n && s[hi].first < t) {
        lo = hi + 1;
        hi = from + step;
        step *= 2;
    }
    hi = std::min(hi, n);
    return static_cast<std::size_t>(std::lower_bound(s.begin() + lo, s.begin() + hi, t, earlier) - s.begin());
}

string mergedName(const vyt::Data& table, const string& name)
{
    const auto present = [&](const string& n) {
        return std::find(table.fields.begin(), table.fields.end(), n) != table.fields.end();
    };
    if (!present(name))
        return name;
    for (int k = 2;; ++k) {
        string candidate = name + "_" + std::to_string(k);
        if (!present(candidate))
            return candidate;
    }
}

// A cell is quoted when it holds what would split it or end its line, or a
// blank or tab at either end, which the reader trims from unquoted cells.
bool needsQuotes(string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return s.find_first_of(";\"\r\n") != string_view::npos || (!s.empty() && (blank(s.front()) || blank(s.back())));
}

void putCell(string& out, string_view s)
{
    if (!needsQuotes(s)) {
        out += s;
        return;
    }
    out += '"';
    for (char c : s) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

string upperTrimmed(string_view s)
{
    return platform::upperAscii(platform::trimView(s, platform::kBlanksAndLineEnds));
}

} // namespace

std::int64_t tolerance(std::string_view text)
{
    string t(text);
    std::replace(t.begin(), t.end(), ',', '.');
    const double seconds = vyt::number(platform::trimView(t, platform::kBlanksAndLineEnds));
    if (seconds < 0 || seconds > 10)
        fail("Tolerance must be from 0.0 to 10.0 seconds");
    return std::llround(seconds * 1000000.0);
}

Match match(const Times& master, const Times& added, std::int64_t tolerance)
{
    checkTolerance(tolerance);
    const std::vector<Entry>& s = added.sorted;
    const std::size_t n = s.size();
    Match m;
    m.chosen.assign(master.byRow.size(), -1);
    std::size_t hint = 0;
    std::int64_t previous = 0;
    for (std::size_t r = 0; r < master.byRow.size(); ++r) {
        const std::int64_t t = master.byRow[r];
        const std::size_t later = lowerBoundFrom(s, r > 0 && t >= previous ? hint : 0, t);
        hint = later;
        previous = t;

        std::int64_t best = -1;
        std::int32_t row = -1;
        if (later > 0) {
            const std::int64_t e = s[later - 1].first;
            std::size_t first = later - 1;
            if (first > 0 && s[first - 1].first == e)
                first = static_cast<std::size_t>(std::lower_bound(s.begin(), s.begin() + first, e, earlier) - s.begin());
            if (t - e <= tolerance) {
                best = t - e;
                row = static_cast<std::int32_t>(s[first].second);
            }
        }
        if (later < n) {
            const std::int64_t d = s[later].first - t;
            if (d <= tolerance && (row < 0 || d < best)) {
                best = d;
                row = static_cast<std::int32_t>(s[later].second);
            }
        }
        if (row >= 0) {
            m.chosen[r] = row;
            ++m.matched;
            m.largest = std::max(m.largest, best);
        }
    }
    return m;
}

vyt::Data merge(const vyt::Data& master, const std::vector<vyt::Data>& added, std::int64_t tolerance,
                bool separator, bool dateTime)
{
    if (added.empty() || added.size() > 2)
        fail("Select one or two additional files");
    vyt::Data out = master;
    const Times masterTimes = times(master);
    out.comments.clear();
    out.comments.push_back("# MEVO OV merged data 1.4.3 - tolerance " + vyt::fmt(tolerance / 1000000.0) +
                           " seconds (" +
                           (dateTime ? "merged file date/time retained" : "removed merged file date/time") + ")");
    for (const string& c : master.comments)
        if (!fixtureNote(c))
            out.comments.push_back(c);
    out.comments.push_back("# Master source: " + master.source);

    const std::size_t rows = master.rowCount();
    for (std::size_t k = 0; k < added.size(); ++k) {
        const vyt::Data& a = added[k];
        const string tag = "M" + std::to_string(k + 1) + "_";
        const Times addedTimes = times(a);
        checkTolerance(tolerance);
        const Match m = match(masterTimes, addedTimes, tolerance);
        if (m.matched == 0)
            fail("Selected file has no matches: " + a.source);
        out.comments.front() +=
            " - M" + std::to_string(k + 1) + " matches " + std::to_string(m.matched) + "/" + std::to_string(rows);

        std::vector<std::size_t> columns;
        const auto [date, time] = dateColumns(a);
        for (std::size_t c = 0; c < a.fields.size(); ++c)
            if (dateTime || (static_cast<std::int32_t>(c) != date && static_cast<std::int32_t>(c) != time))
                columns.push_back(c);
        if (separator) {
            vyt::Column marks(vyt::Column::Kind::Text);
            marks.reserve(rows, rows);
            for (std::size_t r = 0; r < rows; ++r)
                marks.push("-");
            out.fields.push_back(mergedName(out, tag + "separator"));
            out.columns.push_back(std::move(marks));
        }
        for (std::size_t c : columns) {
            // The partner's cell of every matched row; unmatched rows stay empty.
            const vyt::Column& from = a.columns[c];
            vyt::Column cells(from.kind() == vyt::Column::Kind::Calculated ? vyt::Column::Kind::Text : from.kind());
            cells.reserve(rows);
            vyt::CellText buffer;
            for (std::size_t r = 0; r < rows; ++r) {
                const std::int32_t p = m.chosen[r];
                if (p < 0)
                    cells.pushEmpty();
                else
                    cells.push(from.text(static_cast<std::size_t>(p), buffer));
            }
            out.fields.push_back(mergedName(out, tag + a.fields[c]));
            out.columns.push_back(std::move(cells));
        }
        vyt::Column delta = vyt::Column::calculated(rows);
        for (std::size_t r = 0; r < rows; ++r) {
            const std::int32_t p = m.chosen[r];
            if (p >= 0)
                delta.set(r, static_cast<double>(addedTimes.byRow[static_cast<std::size_t>(p)] - masterTimes.byRow[r]) /
                                 1000000.0);
        }
        out.fields.push_back(mergedName(out, tag + "Delta_seconds"));
        out.columns.push_back(std::move(delta));

        for (const string& c : a.comments)
            if (!fixtureNote(c))
                out.comments.push_back("# " + tag + "header: " + c);
        out.comments.push_back("# " + tag + "source: " + a.source);

    }
    return out;
}

std::string output(const vyt::Data& merged)
{
    string out;
    std::size_t estimate = 16;
    for (const string& c : merged.comments)
        estimate += c.size() + 4;
    for (const string& f : merged.fields)
        estimate += f.size() + 1;
    const std::size_t rows = merged.rowCount();
    if (rows) {
        std::size_t rowBytes = 2;
        vyt::CellText buffer;
        for (const vyt::Column& c : merged.columns)
            rowBytes += c.text(0, buffer).size() + 1;
        estimate += rowBytes * rows + rows / 8;
    }
    out.reserve(estimate);
    out += "\xEF\xBB\xBF";
    for (const string& c : merged.comments) {
        const std::size_t line = out.size();
        if (c.empty() || c[0] != '#')
            out += "# ";
        const std::size_t at = out.size();
        out += c;
        std::replace(out.begin() + static_cast<std::ptrdiff_t>(at), out.end(), ';', ',');
        // A comment line the header search would still take for the header
        // (its commas or tabs split off a date and a time name; the "# "
        // before it counts, as it changes which quotes open a cell) loses
        // those too, so the merged file reads back as itself.
        if (readsAsHeader(std::string_view(out).substr(line)))
            std::replace_if(
                out.begin() + static_cast<std::ptrdiff_t>(at), out.end(), [](char c) { return c == ',' || c == '\t'; },
                ' ');
        out += "\r\n";
    }
    out += "FIELDS: ";
    for (std::size_t i = 0; i < merged.fields.size(); ++i) {
        if (i)
            out += ';';
        putCell(out, merged.fields[i]);
    }
    out += "\r\n";
    vyt::CellText buffer;
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t i = 0; i < merged.columns.size(); ++i) {
            if (i)
                out += ';';
            putCell(out, merged.columns[i].text(r, buffer));
        }
        out += "\r\n";
    }
    return out;
}

bool fixtureNote(std::string_view line)
{
    string u = upperTrimmed(line);
    if (!u.empty() && u[0] == '#')
        u = string(platform::trimView(string_view(u).substr(1), platform::kBlanksAndLineEnds));
    return u == "SYNTHETIC TEST DATA - NOT REAL MEASUREMENTS" ||
           (u.rfind("BASED ON ", 0) == 0 && u.find("GENERATED FOR RTA370 TIMESTAMP MATCHING") != string::npos);
}

} // namespace vytmerge
