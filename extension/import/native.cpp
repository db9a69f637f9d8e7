// Native datasets: the field format, the projection into the terminal
// program's file set, writing, the side file's check on load and the answers
// to the dataset's extension events.
#include "extension/import/native.h"

#include "extension/host_bridge.h"
#include "extension/import/native_layout.h"
#include "extension/import/new_file.h"
#include "platform/lines.h"
#include "platform/prompt.h"
#include "platform/text.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <unordered_set>
#include <unistd.h>

namespace vytnative {

namespace L = layout;

namespace {

using std::string;
using std::string_view;
namespace fs = std::filesystem;

// put and get copy values in the machine's own byte order, so the layout written and read here
// holds only on little-endian machines.
static_assert(std::endian::native == std::endian::little, "the file set is written in the machine's byte order");

[[noreturn]] void fail(const string& message) { throw std::runtime_error(message); }

// Marks a missing value in the file set; FieldValue and single return it, and the projection
// compares against it exactly.
constexpr double kMissing = -999.0;
const char* const kNotAvailable = "The terminal program's seawater routines are not available";

// Copies the raw bytes of v to offset at. The caller must have sized bytes already, as project
// does with assign before any put.
template <typename T>
void put(string& bytes, std::size_t at, T v)
{
    std::memcpy(bytes.data() + at, &v, sizeof v);
}

// memcpy reads a value at any offset, aligned or not; at + sizeof(T) must lie within bytes.
template <typename T>
T get(string_view bytes, std::size_t at)
{
    T v;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

bool startsWith(string_view s, string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool endsWith(string_view s, string_view suffix)
{
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The readers of the serial number and the air pressure skip lines holding M1_header: or
// M2_header:, so only the table's other comment lines can supply them.
bool isHeaderCopy(string_view comment)
{
    return comment.find("M1_header:") != string_view::npos || comment.find("M2_header:") != string_view::npos;
}

// "(?:^|[ ])AP([0-9]+(?:\.[0-9]+)?)": the number of the leftmost match.
std::optional<double> airPressureToken(string_view line)
{
    // An AP counts only at the line's start or after a space: "x AP1013.2" gives 1013.2, while
    // "MAP1013" is passed over. In "AP12." the dot has no digit after it, so the number is 12. A
    // value too large for a double becomes infinity.
    for (std::size_t p = line.find("AP"); p != string_view::npos; p = line.find("AP", p + 1)) {
        if (p > 0 && line[p - 1] != ' ')
            continue;
        std::size_t e = p + 2;
        if (e >= line.size() || !isDigit(line[e]))
            continue;
        while (e < line.size() && isDigit(line[e]))
            ++e;
        if (e + 1 < line.size() && line[e] == '.' && isDigit(line[e + 1])) {
            e += 2;
            while (e < line.size() && isDigit(line[e]))
                ++e;
        }
        double v = 0;
        const auto r = std::from_chars(line.data() + p + 2, line.data() + e, v);
        if (r.ec == std::errc::result_out_of_range)
            v = std::numeric_limits<double>::infinity();
        return v;
    }
    return std::nullopt;
}

// The digits after the leftmost `key` that is followed by a digit, as a
// signed 32-bit number. `found` says whether the key matched at all; a number
// that does not fit counts as no number (0).
std::int32_t serialAfter(string_view line, string_view key, bool& found)
{
    // Example: "Ser No 0123" gives 123. With "Ser No 99999999999" found is true, but from_chars
    // overflows and the result is 0.
    found = false;
    for (std::size_t p = line.find(key); p != string_view::npos; p = line.find(key, p + 1)) {
        std::size_t e = p + key.size();
        if (e >= line.size() || !isDigit(line[e]))
            continue;
        found = true;
        const std::size_t b = e;
        while (e < line.size() && isDigit(line[e]))
            ++e;
        std::int32_t v = 0;
        const auto r = std::from_chars(line.data() + b, line.data() + e, v);
        return r.ec == std::errc() ? v : 0;
    }
    return 0;
}

std::int32_t instrumentNumber(const vyt::Data& table)
{
    // Each key is tried over all comments before the next key. The first comment with that key and
    // a digit decides for it: a nonzero number is returned, and a 0 moves on to the next key.
    for (const char* key : {"Ser No ", "Ser:"}) {
        for (const string& c : table.comments) {
            if (isHeaderCopy(c))
                continue;
            bool found = false;
            const std::int32_t v = serialAfter(c, key, found);
            if (!found)
                continue;
            if (v != 0)
                return v;
            break;  // only the first matching line counts
        }
    }
    return 0;
}

// Plain substring search over every comment line, header copies included.
bool hasComment(const vyt::Data& table, string_view text)
{
    for (const string& c : table.comments)
        if (c.find(text) != string::npos)
            return true;
    return false;
}

// Field positions resolved once for every row.
struct FieldValue {
    // Holds a reference, so the table must outlive the FieldValue. The positions are looked up
    // once so value does no name search per row.
    const vyt::Data& table;
    std::vector<int> at;  // positions of the listed names that exist, in list order
    explicit FieldValue(const vyt::Data& t, std::initializer_list<string_view> names) : table(t)
    {
        for (string_view n : names) {
            const int i = vyt::index(t, n);
            if (i >= 0)
                at.push_back(i);
        }
    }
    bool any() const { return !at.empty(); }
    // The first non-empty column in list order wins. With kSalinityNames, an empty S and an
    // S_from_C of 34.9 give 34.9; all empty gives kMissing.
    double value(std::size_t row) const
    {
        for (int i : at)
            if (!table.columns[i].empty(row))
                return table.columns[i].number(row);
        return kMissing;
    }
};

const std::initializer_list<string_view> kSalinityNames = {"S", "S_from_C", "Salinity_VYT"};
const std::initializer_list<string_view> kSoundVelocityNames = {
    "Sound_velocity_TEOS10_m_s", "Sound_velocity_Mackenzie_m_s", "Sound_velocity_DelGrosso_m_s",
    "Sound_velocity_NPL_m_s", "Sound_velocity_VYT_m_s"};

float single(double v)
{
    // kMissing, NaN (the comparison is false) and anything beyond float range all become the float
    // kMissing.
    if (v == kMissing || !(std::fabs(v) <= std::numeric_limits<float>::max()))
        return static_cast<float>(kMissing);
    return static_cast<float>(v);
}

// No checks of its own: callers pass offsets in text that has already passed through vyt::stamp.
int digits(string_view s, std::size_t at, std::size_t n)
{
    int v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v = v * 10 + (s[at + i] - '0');
    return v;
}

// Field format: a name normalised as the logger tokens are.
string normalisedName(string_view name)
{
    string_view prefix;
    // An M1_ or M2_ prefix is kept and only the rest is renamed, so "M1_PAR" becomes "M1_Par" and
    // "OXR" becomes "OxR".
    if (startsWith(name, "M1_") || startsWith(name, "M2_")) {
        prefix = name.substr(0, 3);
        name = name.substr(3);
    }
    string out(prefix);
    if (name == "PAR")
        out += "Par";
    else if (name == "OXR")
        out += "OxR";
    else
        out += name;
    return out;
}

enum class Kind { Number, Separator, Date, Time, MainDate, MainTime };

bool textKind(Kind k) { return k != Kind::Number; }

Kind kindOf(const string& name)
{
    // Exact names are tested before suffixes, so only the bare DATE and TIME are main fields,
    // while "M1_DATE" is a Date.
    if (name == "DATE")
        return Kind::MainDate;
    if (name == "TIME")
        return Kind::MainTime;
    if (endsWith(name, "_separator"))
        return Kind::Separator;
    if (endsWith(name, "_DATE"))
        return Kind::Date;
    if (endsWith(name, "_TIME"))
        return Kind::Time;
    return Kind::Number;
}

bool dateForm(string_view s)
{
    // Checks only the YYYY-MM-DD shape, not the calendar, so "2023-13-45" passes here.
    return s.size() == 10 && isDigit(s[0]) && isDigit(s[1]) && isDigit(s[2]) && isDigit(s[3]) && s[4] == '-' &&
           isDigit(s[5]) && isDigit(s[6]) && s[7] == '-' && isDigit(s[8]) && isDigit(s[9]);
}

bool timeForm(string_view s)
{
    // HH:MM:SS, optionally followed by a dot and at least one digit: "12:00:00.5" passes,
    // "12:00:00." does not.
    if (s.size() < 8 || !isDigit(s[0]) || !isDigit(s[1]) || s[2] != ':' || !isDigit(s[3]) || !isDigit(s[4]) ||
        s[5] != ':' || !isDigit(s[6]) || !isDigit(s[7]))
        return false;
    if (s.size() == 8)
        return true;
    if (s[8] != '.' || s.size() == 9)
        return false;
    for (std::size_t i = 9; i < s.size(); ++i)
        if (!isDigit(s[i]))
            return false;
    return true;
}

void parseFields(const std::vector<string_view>& lines, std::size_t fieldsLine, vyt::Data& t)
{
    using CellKind = vyt::Column::Kind;
    // Names, refused one by one so that a crafted line never grows a table.
    std::unordered_set<string> seen;
    // Skips the seven characters of "FIELDS:", which parse made sure begin this line.
    string_view rest = lines[fieldsLine].substr(7);
    for (;;) {
        const std::size_t semi = rest.find(';');
        const string name = normalisedName(platform::trimView(rest.substr(0, semi), platform::kBlanksAndLineEnds));
        // Checked before each push, so the field count never exceeds kMaxFields.
        if (t.fields.size() == vyt::kMaxFields)
            fail("Too many fields");
        // Duplicates are found after normalising, so "PAR" and "Par" collide.
        if (name.empty() || !seen.insert(name).second)
            fail("Duplicate/empty field: " + name);
        t.fields.push_back(name);
        // Date, time and separator fields get text columns; all others are measured.
        t.columns.emplace_back(textKind(kindOf(name)) ? CellKind::Text : CellKind::Measured);
        if (semi == string_view::npos)
            break;
        rest = rest.substr(semi + 1);
    }
    const int date = vyt::index(t, "DATE");
    const int time = vyt::index(t, "TIME");
    if (date < 0 || time < 0)
        fail("Master DATE and TIME fields are required");
    std::vector<Kind> kinds;
    for (const string& f : t.fields)
        kinds.push_back(kindOf(f));

    // Non-empty lines above FIELDS become comments; later '#' lines join them below.
    for (std::size_t i = 0; i < fieldsLine; ++i)
        if (!lines[i].empty())
            t.comments.emplace_back(lines[i]);
    const std::size_t width = t.fields.size();
    // The reserve is capped at kMaxRows, so a huge line count cannot make a huge allocation.
    const std::size_t estimate = std::min(lines.size() - fieldsLine, vyt::kMaxRows);
    for (vyt::Column& c : t.columns)
        c.reserve(estimate);
    std::size_t rows = 0;
    vyt::CellText dateBuffer, timeBuffer;
    for (std::size_t i = fieldsLine + 1; i < lines.size(); ++i) {
        const string_view line = lines[i];
        if (line.empty() || line == "End of data")
            continue;
        if (line[0] == '#') {
            t.comments.emplace_back(line);
            continue;
        }
        // A row must have exactly width - 1 semicolons. That makes the find below succeed for
        // every cell but the last, which takes the rest of the line.
        if (static_cast<std::size_t>(std::count(line.begin(), line.end(), ';')) + 1 != width)
            fail("Measurement has a different number of columns than FIELDS");
        // Tested before the row is read, so at most kMaxRows rows are stored.
        if (rows == vyt::kMaxRows)
            fail("Too many measurements");
        std::size_t from = 0;
        for (std::size_t c = 0; c < width; ++c) {
            const std::size_t semi = line.find(';', from);
            const string_view cell = platform::trimView(
                line.substr(from, semi == string_view::npos ? semi : semi - from), platform::kBlanksAndLineEnds);
            from = semi + 1;
            vyt::Column& column = t.columns[c];
            // The cell is pushed first and then validated; an empty cell is allowed for every
            // kind.
            column.push(cell);
            if (cell.empty())
                continue;
            switch (kinds[c]) {
            case Kind::Separator:
                if (cell != "-")
                    fail("Invalid file separator");
                break;
            case Kind::Date:
                if (!dateForm(cell))
                    fail("Invalid DATE/TIME: " + string(cell));
                break;
            case Kind::Time:
                if (!timeForm(cell))
                    fail("Invalid DATE/TIME: " + string(cell));
                break;
            case Kind::Number:
                // The measured column's own reading of the pushed cell decides: NaN means the text
                // was not a number.
                if (std::isnan(column.value(rows)))
                    fail("Invalid numeric value: " + string(cell));
                break;
            // The main DATE and TIME are not shape-checked here; each row's pair is handed to
            // vyt::stamp below.
            case Kind::MainDate:
            case Kind::MainTime:
                break;
            }
        }
        vyt::stamp(t.columns[date].text(rows, dateBuffer), t.columns[time].text(rows, timeBuffer));
        ++rows;
    }
    if (rows == 0)
        fail("No measurements found");
}

void readAirPressure(vyt::Data& t)
{
    // A nonzero air pressure already on the table, which parse carries over from the caller, is
    // kept.
    if (t.airPressure != 0)
        return;
    for (const string& c : t.comments) {
        if (isHeaderCopy(c))
            continue;
        if (const auto ap = airPressureToken(c)) {
            t.airPressure = *ap;
            return;
        }
    }
}

// The names the terminal program's listing of the folder of `wanted` gives for
// it (see HostServices::listedNames); nullopt when it holds no such listing.
std::optional<std::vector<string>> hostListedNames(const fs::path& wanted)
{
    // Without the service, or when it returns false, the caller reads the folder itself. A null
    // path from the callback is stored as an empty name.
    const HostServices* h = vyt::host();
    if (!VYT_HOST_HAS(h, listedNames))
        return std::nullopt;
    std::vector<string> names;
    const auto take = [](void* context, const char* path) {
        static_cast<std::vector<string>*>(context)->push_back(path ? path : "");
    };
    if (!h->listedNames(wanted.string().c_str(), take, &names))
        return std::nullopt;
    return names;
}

// An existing file of that name whose extension may differ in letter case, as
// the terminal program finds a set's files.
std::optional<fs::path> existing(const fs::path& wanted)
{
    std::error_code ec;
    // symlink_status also finds a link whose target is gone, so its name still counts as taken.
    if (fs::exists(fs::symlink_status(wanted, ec)))
        return wanted;
    const fs::path folder = wanted.has_parent_path() ? wanted.parent_path() : fs::path(".");
    // In a long run (the folder export reads a set after set) the terminal
    // program has read the folder once already: its names spare reading it
    // again for every set.
    if (const std::optional<std::vector<string>> listed = hostListedNames(wanted)) {
        // The first listed name that exists in the folder is returned, whatever its letter case.
        for (const string& path : *listed) {
            const fs::path other = folder / fs::path(path).filename();
            if (fs::exists(fs::symlink_status(other, ec)))
                return other;
        }
        return std::nullopt;
    }
    const string name = wanted.filename().string();
    const std::size_t dot = name.rfind('.');
    const string_view stem = string_view(name).substr(0, dot);
    const string_view ext = dot == string::npos ? string_view() : string_view(name).substr(dot);
    // A name matches when it has the same length, the same stem exactly and an extension equal
    // ignoring case, so "SET.kv5" finds "SET.KV5". A folder error ends the loop with nullopt.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const string other = it->path().filename().string();
        if (other.size() == name.size() && startsWith(other, stem) &&
            platform::equalIgnoringCase(string_view(other).substr(stem.size()), ext))
            return it->path();
    }
    return std::nullopt;
}

vyt::Formula hostFormula()
{
    const HostServices* h = vyt::host();
    // An empty Formula means no routines. Callers fail with kNotAvailable only when a value
    // actually needs one.
    if (!VYT_HOST_HAS(h, formula))
        return {};
    const VytFormula f = h->formula;
    return [f](int index, double a, double b, double c) { return f(index, a, b, c); };
}

string hostSetBase()
{
    const HostServices* h = vyt::host();
    if (!VYT_HOST_HAS(h, measFileBase))
        return {};
    // The first call asks for the length. The final resize to the smaller of the two answers keeps
    // the text right if the second answer is shorter.
    const std::size_t n = h->measFileBase(nullptr, 0);
    string base(n + 1, '\0');
    const std::size_t got = h->measFileBase(base.data(), base.size());
    base.resize(std::min(n, got));
    return base;
}

void resetState()
{
    // The windows close before the state is cleared. pendingOpen is not touched here.
    if (hooks().closeGraph)
        hooks().closeGraph();
    if (hooks().closeDataWindows)
        hooks().closeDataWindows();
    State& s = state();
    s.active = false;
    s.path.clear();
    s.data = vyt::Data();
    s.times.clear();
}

} // namespace

// ---- check value and field format -----------------------------------------------

std::uint64_t fnv1a(std::string_view bytes)
{
    // 64-bit FNV-1a: xor each byte, then multiply by the FNV prime, wrapping modulo 2^64.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string sideFileHeader(std::string_view kv5)
{
    char hex[20];
    // Lowercase hex without leading zeros; 20 bytes hold the 16 digits and the terminator.
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(fnv1a(kv5)));
    return string("# VYT native fields 1 ") + hex;
}

bool parse(std::string_view text, vyt::Data& table)
{
    // The limit applies to the whole text, byte order mark included.
    if (text.size() > vyt::kMaxImportBytes)
        fail("File exceeds the 20 MB limit");
    string_view body = text;
    if (startsWith(body, "\xEF\xBB\xBF"))
        body.remove_prefix(3);
    std::vector<string_view> lines;
    std::size_t fieldsLine = 0;
    bool haveFields = false;
    // Lines are trimmed before the FIELDS test, so leading blanks do not hide it. A second FIELDS
    // line fails.
    platform::forEachLine(body, [&](string_view raw) {
        const string_view line = platform::trimView(raw, platform::kBlanksAndLineEnds);
        if (startsWith(line, "FIELDS:")) {
            if (haveFields)
                fail("Multiple FIELDS sections are not supported");
            haveFields = true;
            fieldsLine = lines.size();
        }
        lines.push_back(line);
    });

    // Work is done on a fresh table, so table changes only on success. On false or a throw the
    // caller's table is untouched, though its source and air pressure are carried into the new
    // one.
    vyt::Data t;
    t.source = table.source;
    t.airPressure = table.airPressure;
    if (haveFields) {
        parseFields(lines, fieldsLine, t);
    } else if (!vyt::parse(text, t)) {
        return false;
    }
    readAirPressure(t);
    table = std::move(t);
    return true;
}

double timestamp(const vyt::Data& data, std::size_t row)
{
    const int date = vyt::index(data, "DATE");
    const int time = vyt::index(data, "TIME");
    // Also fails for a row past the end, not only for missing fields.
    if (date < 0 || time < 0 || row >= data.rowCount())
        fail("Master DATE and TIME fields are required");
    vyt::CellText dateBuffer, timeBuffer;
    const string_view t = data.columns[time].text(row, timeBuffer);
    double seconds = static_cast<double>(vyt::stamp(data.columns[date].text(row, dateBuffer), t));
    const std::size_t dot = t.find('.');
    // The fraction is parsed as "0" plus the dot and its digits: "12:00:00.25" adds 0.25 to the
    // whole seconds from vyt::stamp.
    if (dot != string::npos) {
        const string fraction = "0" + string(t.substr(dot));
        double f = 0;
        std::from_chars(fraction.data(), fraction.data() + fraction.size(), f);
        seconds += f;
    }
    return seconds;
}

double value(const vyt::Data& data, std::size_t row, std::initializer_list<std::string_view> names)
{
    if (row >= data.rowCount())
        return kMissing;
    // Builds a new FieldValue, and so repeats the name lookup, on every call.
    return FieldValue(data, names).value(row);
}

// ---- projection -------------------------------------------------------------------

Files project(const vyt::Data& table, std::string_view payload, const vyt::Formula& formula)
{
    // Each bit of the mask is set when the table holds, or can derive, the fields its condition
    // names. Salinity can be derived from C, a temperature and P; sound velocity from those or
    // from a salinity field with a temperature and P.
    const auto has = [&](string_view n) { return vyt::index(table, n) >= 0; };
    const bool hasT = has("T") || has("T_degF");
    const bool salField = has("S") || has("S_from_C") || has("Salinity_VYT");
    const bool salDerivable = has("C") && hasT && has("P");
    bool svField = false;
    for (string_view n : kSoundVelocityNames)
        svField = svField || has(n);
    const bool svDerivable = salDerivable || (salField && hasT && has("P"));

    std::int32_t mask = 0;
    if (salField || salDerivable)
        mask |= 1 << 0;
    if (has("C"))
        mask |= 1 << 1;
    if (hasT)
        mask |= 1 << 2;
    if (has("P"))
        mask |= 1 << 3;
    if (svDerivable || svField)
        mask |= 1 << 4;
    if (has("OX"))
        mask |= 1 << 5;
    if (has("OF"))
        mask |= 1 << 8;
    if (has("OT"))
        mask |= 1 << 9;

    const int date = vyt::index(table, "DATE");
    const int time = vyt::index(table, "TIME");
    if (date < 0 || time < 0)
        fail("Master DATE and TIME fields are required");
    const std::size_t rows = table.rowCount();
    if (rows == 0)
        fail("No measurements found");
    if (rows > vyt::kMaxRows)
        fail("Too many measurements");

    const FieldValue cC(table, {"C"}), cT(table, {"T"}), cTF(table, {"T_degF"}), cP(table, {"P"});
    const FieldValue cS(table, kSalinityNames), cSfromC(table, {"S_from_C"}), cSV(table, kSoundVelocityNames);
    const FieldValue cOX(table, {"OX"}), cOF(table, {"OF"}), cOT(table, {"OT"});
    // These comment markers switch salinity to the C-derived column and temperatures to a T68
    // input for the equations.
    const bool cDerivedSalinity = hasComment(table, "Salinity input=selected C-derived");
    const bool its90 = hasComment(table, "VYT conversion methods 1.4.7; temperature input=ITS-90");

    // Fails only when a row actually needs an equation. A non-finite result leaves the value at
    // kMissing rather than stopping the projection.
    const auto equation = [&](int index, double a, double b, double c) {
        if (!formula)
            fail(kNotAvailable);
        const double v = formula(index, a, b, c);
        return std::isfinite(v) ? v : kMissing;  // an equation without a result leaves the value missing
    };

    Files f;
    // One record per row after a header record, zero-filled, so any byte not written below stays
    // 0.
    f.kv5.assign(L::kRecordSize * (rows + 1), '\0');
    put<std::int16_t>(f.kv5, L::kHeaderFileType, 12);
    put<std::int32_t>(f.kv5, L::kHeaderInstrument, instrumentNumber(table));
    put<std::int32_t>(f.kv5, L::kHeaderSensorMask, mask);
    put<std::uint8_t>(f.kv5, L::kHeaderProbeModel, 5);
    put<std::uint8_t>(f.kv5, L::kHeaderFlags, 1);
    put<std::int16_t>(f.kv5, L::kHeaderOrigFileType, 12);
    // The optional files get bytes only when their bits are set. When left empty they are not
    // written at all.
    if (mask & (1 << 5))
        f.ox2.assign(L::kOxSize * rows, '\0');
    if (mask & ((1 << 8) | (1 << 9)))
        f.op2.assign(L::kOptPairSize * rows, '\0');

    vyt::CellText dateBuffer, timeBuffer;
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t row = r;
        const string_view d = table.columns[date].text(r, dateBuffer);
        const string_view tm = table.columns[time].text(r, timeBuffer);
        vyt::stamp(d, tm);  // the cells are a valid date and time
        // One byte keeps year % 100, hence the fixed range of years.
        const int year = digits(d, 0, 4);
        if (year < 1981 || year > 2079)
            fail("Native KV5 requires years 1981 through 2079");

        const double c = cC.value(row);
        double t = cT.value(row);
        // Fahrenheit is used only when T is missing: 50 degF gives 10 degC.
        if (t == kMissing && cTF.any()) {
            const double fahrenheit = cTF.value(row);
            if (fahrenheit != kMissing)
                t = (fahrenheit - 32) / 1.8;
        }
        const double p = cP.value(row);
        double s = cS.value(row);
        double sv = cSV.value(row);
        // With the C-derived marker, S_from_C replaces the first salinity column, but only where
        // it has a value.
        if (cDerivedSalinity && cSfromC.any()) {
            const double fromC = cSfromC.value(row);
            if (fromC != kMissing)
                s = fromC;
        }
        // t68 feeds only the equations; the temperature stored in the record stays t.
        const double t68 = its90 && t != kMissing ? t * 1.00024 : t;
        if (s == kMissing && c != kMissing && t != kMissing && p != kMissing)
            s = equation(VYT_FORMULA_SALINITY, p, c, t68);
        // Runs after the salinity step, so a salinity just derived also yields a sound velocity.
        if (sv == kMissing && s != kMissing && t != kMissing && p != kMissing)
            sv = equation(VYT_FORMULA_SOUND_VELOCITY, p, t68, s);

        // r + 1 because record 0 is the header.
        const std::size_t at = L::kRecordSize * (r + 1);
        // Month, day and the time parts come from fixed offsets of YYYY-MM-DD and HH:MM:SS.
        const std::uint8_t stampBytes[6] = {
            static_cast<std::uint8_t>(year % 100),          static_cast<std::uint8_t>(digits(d, 5, 2)),
            static_cast<std::uint8_t>(digits(d, 8, 2)),     static_cast<std::uint8_t>(digits(tm, 0, 2)),
            static_cast<std::uint8_t>(digits(tm, 3, 2)),    static_cast<std::uint8_t>(digits(tm, 6, 2))};
        std::memcpy(f.kv5.data() + at + L::kRecYear, stampBytes, sizeof stampBytes);
        put<std::int16_t>(f.kv5, at + L::kRecInterval, 0);
        put<std::int32_t>(f.kv5, at + L::kRecMeasNo, static_cast<std::int32_t>(r + 1));
        put<double>(f.kv5, at + L::kRecSal, s);
        put<double>(f.kv5, at + L::kRecCond, c);
        put<double>(f.kv5, at + L::kRecTemp, t);
        put<double>(f.kv5, at + L::kRecPress, p);
        put<double>(f.kv5, at + L::kRecSoundVel, sv);

        if (!f.ox2.empty())
            put<float>(f.ox2, L::kOxSize * r, single(cOX.value(row)));
        if (!f.op2.empty()) {
            put<float>(f.op2, L::kOptPairSize * r, single(cOF.value(row)));
            put<float>(f.op2, L::kOptPairSize * r + 4, single(cOT.value(row)));
        }
    }

    f.rf2.assign(L::kSeriesSize, '\0');
    put<std::int32_t>(f.rf2, L::kSerFirstRec, 1);
    put<std::int32_t>(f.rf2, L::kSerMeasNo, 1);
    // The series start time is copied from the first data record's time bytes.
    std::memcpy(f.rf2.data() + L::kSerStart, f.kv5.data() + L::kRecordSize + L::kRecYear, L::kRecTimeBytes);
    put<std::int16_t>(f.rf2, L::kSerInterval, 1);
    // A positive air pressure is stored in mmHg (hPa * 760 / 1013.25); otherwise kMissing.
    put<float>(f.rf2, L::kSerAirPress,
               table.airPressure > 0 ? single(table.airPressure * 760.0 / 1013.25) : static_cast<float>(kMissing));
    for (std::size_t at : {L::kSerStartLat, L::kSerStartLon, L::kSerEndLat, L::kSerEndLon})
        put<double>(f.rf2, at, kMissing);
    put<std::int16_t>(f.rf2, L::kSerIntegration, -2);
    put<std::int16_t>(f.rf2, L::kSerTimeZone, 0);
    put<double>(f.rf2, L::kSerSalinity, 35.0);
    put<double>(f.rf2, L::kSerChartDatum, 0.0);

    // The check value covers the finished kv5 bytes, so kv5 must not change after this.
    // loadNativeSet compares this line against the KV5 it reads.
    f.kf5 = sideFileHeader(f.kv5);
    f.kf5 += "\r\n";
    f.kf5.append(payload);
    return f;
}

// ---- writing ----------------------------------------------------------------------

std::filesystem::path mainFileName(const std::filesystem::path& chosen)
{
    const string name = chosen.string();
    // The suffix test ignores case: "cast" becomes "cast.KV5" and "cast.kv5" stays as it is.
    if (name.size() >= 4 && platform::equalIgnoringCase(string_view(name).substr(name.size() - 4), ".KV5"))
        return chosen;
    return fs::path(name + ".KV5");
}

std::filesystem::path companion(const std::filesystem::path& main, const char* extension)
{
    const string name = main.string();
    // Replaces the last four characters, so main must end in a four-character extension, as
    // mainFileName makes sure.
    return fs::path(name.substr(0, name.size() - 4) + extension);
}

void writeDataset(const std::filesystem::path& main, const Files& files)
{
    struct Part {
        fs::path path;
        const string* bytes;
    };
    const Part parts[] = {{main, &files.kv5},
                          {companion(main, ".RF2"), &files.rf2},
                          {companion(main, ".KF5"), &files.kf5},
                          {companion(main, ".OX2"), &files.ox2},
                          {companion(main, ".OP2"), &files.op2}};
    // All five names are checked, each ignoring extension case, before anything is written. A
    // clash therefore leaves no new files.
    for (const Part& p : parts)
        if (existing(p.path))
            fail("This dataset name already exists. Choose a new name to keep existing files.");

    std::vector<fs::path> created;
    // Every file this call made goes again; the failure names those that
    // could not be removed (a share gone), so that it says what is true.
    const auto undone = [&](const string& text, const fs::path& left) {
        // Removes in reverse order; a file already gone (ENOENT) is not listed as left.
        string kept = left.empty() ? string() : left.string();
        for (auto it = created.rbegin(); it != created.rend(); ++it) {
            if (::unlink(it->c_str()) != 0 && errno != ENOENT)
                kept += (kept.empty() ? "" : ", ") + it->string();
        }
        return kept.empty() ? text : text + "; these files could not be removed: " + kept;
    };
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        const Part& p = parts[i];
        // The OX2 and OP2 files (index 3 and up) are skipped when project left them empty.
        if (i >= 3 && p.bytes->empty())
            continue;
        fs::path left;
        switch (vyt::newfile::write(p.path, *p.bytes, {}, nullptr, &left)) {
        case vyt::newfile::Result::Written:
            created.push_back(p.path);
            break;
        case vyt::newfile::Result::CannotCreate:
            fail(undone("Cannot create native dataset", left));
        case vyt::newfile::Result::WriteFailed:
        case vyt::newfile::Result::Stopped:
            fail(undone("Cannot write complete native dataset", left));
        }
    }
}

// ---- state and events -------------------------------------------------------------

State& state()
{
    // One State and one Hooks for the process, created on first use.
    static State s;
    return s;
}

Hooks& hooks()
{
    static Hooks h;
    return h;
}

int importNativeData(intptr_t owner, intptr_t mainWindow, const vyt::Data& table, std::string_view payload,
                     const std::string& sourcePath)
{
    (void)owner;  // the prompt places its dialog over the active window
    // The projection runs before the dialog, so a table that cannot be projected fails before the
    // user is asked for a name.
    const Files files = project(table, payload, hostFormula());

    const fs::path source(sourcePath);
    // "cast.csv" gives "cast_imported.KV5".
    string proposal = source.filename().string();
    const std::size_t dot = proposal.rfind('.');
    if (dot != string::npos)
        proposal.erase(dot);
    proposal += "_imported.KV5";

    platform::FileChoice choice;
    choice.kind = platform::FileChoice::Kind::Save;
    choice.title = "Import CSV/TXT - Save native dataset";
    choice.filter = "MEVO native dataset (*.KV5)|*.KV5";
    choice.defaultExt = "KV5";
    choice.initialDir = source.parent_path().string();
    choice.fileName = proposal;
    const std::optional<string> chosen = platform::prompt().chooseFile(choice);
    // A cancelled or empty choice returns 0 and writes nothing.
    if (!chosen || chosen->empty())
        return 0;

    const fs::path main = mainFileName(fs::path(*chosen));
    writeDataset(main, files);

    // The open command asks for the file through event 9, which hands over
    // this path, and then reads the set, which loads the side file.
    State& s = state();
    s.pendingOpen = main.string();
    // The destructor clears pendingOpen on return or throw, so event 9 answers only during this
    // open command.
    struct Clear {
        State& s;
        ~Clear() { s.pendingOpen.clear(); }
    } clear{s};
    const HostServices* h = vyt::host();
    if (VYT_HOST_HAS(h, openCommand))
        h->openCommand();
    // Opens the data window only if the open command's load made the state active.
    if (s.active && hooks().openDataWindow)
        hooks().openDataWindow(mainWindow);
    return 1;
}

int loadNativeSet(const std::string& base, const vyt::Formula& formula)
{
    // Reset first, so an absent or failing set leaves no stale data behind.
    resetState();
    if (base.empty())
        return 0;
    const string nativePath = base + ".KV5";
    const std::optional<fs::path> side = existing(fs::path(base + ".KF5"));
    // Without a side file the set is not treated as native and 0 comes back.
    if (!side)
        return 0;

    const string sideText = vyt::readFile(*side);
    const std::optional<fs::path> main = existing(fs::path(nativePath));
    // If no KV5 is found ignoring case, the exact name is read.
    const string kv5 = vyt::readFile(main ? *main : fs::path(nativePath));
    // The side file's first line holds the check value; the field text
    // follows its line end, whichever that is.
    const string_view header = platform::firstLine(sideText);
    const std::size_t headerEnd = platform::lineEndLength(sideText, header.size());
    if (headerEnd == 0 || platform::trimView(header, platform::kBlanksAndLineEnds) != sideFileHeader(kv5))
        fail("The KV5 and KF5 files do not match. Import the source again to restore the complete dataset.");

    vyt::Data data;
    data.source = nativePath;
    if (!vytnative::parse(string_view(sideText).substr(header.size() + headerEnd), data))
        fail("Invalid native extra-field file");
    std::vector<double> times;
    times.reserve(data.rowCount());
    for (std::size_t r = 0; r < data.rowCount(); ++r)
        times.push_back(timestamp(data, r));
    const std::size_t rows = data.rowCount();
    // The size must be exactly one header record plus one record per row of the side file.
    if (kv5.size() != L::kRecordSize * (rows + 1))
        fail("Native row count mismatch");

    // Without this marker, S_from_C, Sound_velocity_VYT_m_s and Density_anomaly_VYT_kg_m3 are
    // rebuilt from the KV5 records when the side file lacks them. A column is appended only if at
    // least one of its cells got a value.
    if (!hasComment(data, "VYT conversion methods 1.4.7")) {
        const auto record = [&](std::size_t r, std::size_t field) {
            return get<double>(kv5, L::kRecordSize * (r + 1) + field);
        };
        const auto copy = [](vyt::Column& column, std::size_t r, double v) {
            if (v != kMissing)
                column.set(r, v);
        };
        const auto add = [&](const char* name, vyt::Column cells) {
            if (cells.emptyCells() < cells.size())
                vyt::append(data, name, std::move(cells));
        };
        const bool salinity =
            vyt::index(data, "S") >= 0 || vyt::index(data, "S_from_C") >= 0 || vyt::index(data, "Salinity_VYT") >= 0;
        const bool soundVelocity = vyt::index(data, "Sound_velocity_VYT_m_s") >= 0;
        const bool density = vyt::index(data, "Density_anomaly_VYT_kg_m3") >= 0;
        vyt::Column sal = vyt::Column::calculated(rows), sv = vyt::Column::calculated(rows),
                    rho = vyt::Column::calculated(rows);
        for (std::size_t r = 0; r < rows; ++r) {
            const double s = record(r, L::kRecSal), t = record(r, L::kRecTemp), p = record(r, L::kRecPress);
            if (!salinity)
                copy(sal, r, s);
            if (!soundVelocity)
                copy(sv, r, record(r, L::kRecSoundVel));
            if (!density && s != kMissing && t != kMissing && p != kMissing) {
                if (!formula)
                    fail(kNotAvailable);
                // A density the values give no number for (a temperature far
                // beyond any water's) stays empty; the set still opens.
                const double d = formula(VYT_FORMULA_SIGMA80, p, t, s);
                if (std::isfinite(d))
                    rho.set(r, d);
            }
        }
        if (!salinity)
            add("S_from_C", std::move(sal));
        if (!soundVelocity)
            add("Sound_velocity_VYT_m_s", std::move(sv));
        if (!density)
            add("Density_anomaly_VYT_kg_m3", std::move(rho));
    }

    // active is set last, after data and times, and the loaded hook runs only once the state is
    // complete.
    State& s = state();
    s.path = nativePath;
    s.data = std::move(data);
    s.times = std::move(times);
    s.active = true;
    if (hooks().loaded)
        hooks().loaded();
    return 0;
}

int32_t nativeEvent1(intptr_t mainWindow, const char* path)
{
    const string p = path ? path : "";
    const string bytes = vyt::readFile(fs::path(p));
    vyt::Data table;
    table.source = p;
    // A file parse rejects returns 0. Otherwise the result is 1, whether or not the user then
    // saved a dataset.
    if (!vytnative::parse(bytes, table))
        return 0;
    importNativeData(mainWindow, mainWindow, table, bytes, p);
    return 1;
}

int32_t loadNative() { return loadNativeSet(hostSetBase(), hostFormula()); }

int32_t nativeEvent9(intptr_t openDialog)
{
    const State& s = state();
    const HostServices* h = vyt::host();
    if (s.pendingOpen.empty() || !VYT_HOST_HAS(h, setOpenDialogFileName))
        return 0;
    // Hands over the path only while importNativeData's open command is running.
    h->setOpenDialogFileName(reinterpret_cast<VytObject>(openDialog), s.pendingOpen.c_str());
    return 1;
}

int32_t nativeEvent11()
{
    resetState();
    return 0;
}

int32_t nativeEvent12(intptr_t row, double* out)
{
    const State& s = state();
    if (!s.active || !out || row < 0 || static_cast<std::size_t>(row) >= s.times.size())
        return 0;
    *out = s.times[static_cast<std::size_t>(row)] - s.times.front();
    return 1;
}

int32_t nativeEvent13(intptr_t row, double* out)
{
    const State& s = state();
    if (!s.active || !out || row < 0 || static_cast<std::size_t>(row) >= s.times.size())
        return 0;
    *out = s.times[static_cast<std::size_t>(row)] / 86400.0 + 2.0;
    return 1;
}

} // namespace vytnative
