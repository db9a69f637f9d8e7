/*
 * Holds the drift table, its text grid and eight quadratic fits, and reads and writes the drift
 * file. A commit stores a value-column cell into the table and rewrites that cell and its row's
 * differences. UpdateRatios then recomputes the ratio columns from the grid texts and calls Calc,
 * which refits the current group's four fits and calls Changed. Step temperatures live in one
 * table for the whole program, indexed -4..4 like the drift table. DriftTemp and Value clamp their
 * indexes, so an out-of-range index reaches the edge entry.
 */
#include "terminal/calib/drift/drift_page.h"

#include <algorithm>
#include <cmath>

#include "platform/lines.h"
#include "platform/text.h"
#include "terminal/calib/coefficient_text.h"
#include "terminal/calib/fit_statistics.h"
#include "terminal/calib/records/cal_files.h"
#include "terminal/data/helpers.h"

using namespace kvdata;

namespace {

// Index k = -4..4 maps to position k+4, so step 0 is the 20-degree entry.
constexpr std::array<double, 9> kDefaultTemps = {0.5, 5, 10, 15, 20, 24, 28, 32, 36};
// Replaced by LoadText and restored by ResetDriftTemps.
std::array<double, 9> g_driftTemps = kDefaultTemps;

// Fixed-point with the locale's decimal separator.
std::string localFixed(double v, int decimals)
{
    std::string s = FormatFixed(v, decimals);
    const std::string sep = LocaleDecimalSeparator();
    // Replaces the first '.' of FormatFixed's text; e.g. 0.5 with "," as separator gives "0,5".
    if (sep != ".") {
        const auto dot = s.find('.');
        if (dot != std::string::npos)
            s.replace(dot, 1, sep);
    }
    return s;
}

// "0", "0.00": a text that shows nothing but a zero.
bool zeroText(const std::string& s, const std::string& sep)
{
    // Accepts '0' alone, or '0' followed by the separator and only zeros: "0.00" and "0." are
    // zero, while "05" and "0.01" are not.
    if (s.empty() || s[0] != '0')
        return false;
    if (s.size() == 1)
        return true;
    if (s.compare(1, sep.size(), sep) != 0)
        return false;
    for (std::size_t i = 1 + sep.size(); i < s.size(); ++i)
        if (s[i] != '0')
            return false;
    return true;
}

// A number of the drift file: "." as decimal character, zero as nothing.
std::string fileNumber(double v, int decimals)
{
    const std::string s = FormatFixed(v, decimals);
    // Zero is written as an empty field, which LoadText reads back as 0.
    return zeroText(s, ".") ? std::string() : s;
}

// Splits at every ';' with no quoting: m semicolons give m+1 fields, and an empty line gives one
// empty field.
std::vector<std::string> splitFields(const std::string& line)
{
    std::vector<std::string> f;
    std::string cur;
    for (char c : line) {
        if (c == ';') {
            f.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    f.push_back(cur);
    return f;
}

} // namespace

// Indexes outside -4..4 reach the end entries; e.g. DriftTemp(7) is the 36-degree slot.
double& DriftTemp(int k) { return g_driftTemps[static_cast<std::size_t>(std::clamp(k, -4, 4) + 4)]; }

void ResetDriftTemps() { g_driftTemps = kDefaultTemps; }

std::string DriftValueText(double value, int decimals)
{
    const std::string s = localFixed(value, decimals);
    return zeroText(s, LocaleDecimalSeparator()) ? std::string() : s;
}

std::string RatioText(double numerator, double denominator)
{
    if (denominator == 0)
        return {};
    return localFixed(numerator / denominator, 2);
}

// ---- TDriftFit ---------------------------------------------------------------

void TDriftFit::Clear()
{
    // R2 is kept; HasCoefficients stays false until a fit refills C.
    X.Clear();
    Y.Clear();
    C.Clear();
}

double TDriftFit::Model(double x)
{
    if (!HasCoefficients())
        return 0;
    return C.Get(1) + C.Get(2) * x + C.Get(3) * x * x;
}

// ---- TDriftPage --------------------------------------------------------------

TDriftPage::TDriftPage()
{
    FillGrid();
}

double& TDriftPage::Value(int row, int k)
{
    // Row is clamped to 1..4 and k to -4..4, so slot 0 of table_ is never reached through Value.
    return table_[static_cast<std::size_t>(std::clamp(row, 1, 4))][static_cast<std::size_t>(std::clamp(k, -4, 4) + 4)];
}

double TDriftPage::Value(int row, int k) const
{
    return table_[static_cast<std::size_t>(std::clamp(row, 1, 4))][static_cast<std::size_t>(std::clamp(k, -4, 4) + 4)];
}

TDriftFit& TDriftPage::Fit(int dir, int kind)
{
    // Any dir above 0 selects the High group's fits, anything else the Low group's; kind is
    // clamped to 0..3.
    return fits_[dir > 0 ? 1 : 0][static_cast<std::size_t>(std::clamp(kind, 0, 3))];
}

std::string TDriftPage::Cell(int col, int row) const
{
    if (col < 0 || col >= ColCount || row < 0 || row >= RowCount)
        return {};
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

void TDriftPage::SetCell(int col, int row, const std::string& text)
{
    // Column 0 and row 0 hold headings, which only the private setCell writes.
    if (col < 1 || row < 1)
        return;
    setCell(col, row, text);
}

void TDriftPage::setCell(int col, int row, const std::string& text)
{
    if (col < 0 || col >= ColCount || row < 0 || row >= RowCount)
        return;
    cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = text;
}

std::array<std::string, 3> TDriftPage::FieldTexts(int kind)
{
    TDriftFit& f = Fit(kind);
    if (!f.HasCoefficients())
        return {};
    return {CoefficientText(f.C.Get(1)), CoefficientText(f.C.Get(2)), CoefficientText(f.C.Get(3))};
}

std::array<std::string, 3> TDriftPage::MaxDriftLabels() const
{
    if (Dir > 0)
        return {"HA", "HB", "HC"};
    return {"LA", "LB", "LC"};
}

std::array<std::string, 3> TDriftPage::DistributionLabels() const
{
    if (Dir > 0)
        return {"H1", "H2", "H3"};
    return {"Z1", "Z2", "Z3"};
}

std::string TDriftPage::StepHeader(int j) const
{
    // Step j is at table index Dir*j. The first separator+"0" is removed, so 20.0 shows "20" while
    // 0.5 stays "0.5".
    std::string s = localFixed(DriftTemp(Dir * j), 1);
    const std::string zero = LocaleDecimalSeparator() + "0";
    if (const auto at = s.find(zero); at != std::string::npos)
        s.erase(at, zero.size());
    return s + " deg C";
}

// ---- editing -------------------------------------------------------------------

void TDriftPage::commit(int col, int row)
{
    // Only the value columns 1, 3, 5, 7, 9 of rows 1-4 are taken.
    if (col % 2 == 0 || col >= 10 || row < 1 || row > 4)
        return;
    const double v = StrToFloatAny(Cell(col, row), 0);
    if (row == 1) {
        // Column 2j+1 maps to index Dir*j. Integer division truncates toward zero, so with Dir -1,
        // column 3 gives -3/2 = -1, the same as (3/2)*-1 in the reading rows. Temperatures keep 2
        // decimals, readings none.
        Value(1, (col * Dir) / 2) = v;
        setCell(col, row, DriftValueText(v, 2));
        return;
    }
    Value(row, (col / 2) * Dir) = v;
    setCell(col, row, DriftValueText(v, 0));
    updateDifferences(row, col);
}

void TDriftPage::updateDifferences(int row, int editedCol)
{
    const double first = StrToFloatAny(Cell(1, row), 0);
    // Differences need the 20-degree reading in column 1 above 0; otherwise the row's differences
    // are left as they are.
    if (!(first > 0))
        return;
    const auto diff = [&](int valueCol) {
        const double v = StrToFloatAny(Cell(valueCol, row), 0);
        // The difference sits left of its value; a reading of 0 or less empties it.
        setCell(valueCol - 1, row, v > 0 ? DriftValueText(first - v, 0) : std::string());
    };
    // An edited 20-degree reading changes every difference of the row; e.g. 500 in column 1 and
    // 480 in column 3 gives "20" in column 2.
    if (editedCol == 1) {
        for (int j = 1; j <= 4; ++j)
            diff(2 * j + 1);
    } else {
        diff(editedCol);
    }
}

void TDriftPage::CommitCell(int col, int row)
{
    commit(col, row);
    UpdateRatios();
}

TDriftCell TDriftPage::SelectCell(TDriftCell target)
{
    CommitCurrent();
    const TDriftCell from = Current;
    TDriftCell t = target;
    // The heading row is never selected.
    t.Row = std::clamp(t.Row, 1, RowCount - 1);
    // Each step moves one column, a row wrap takes one more: a pass over the
    // whole grid is enough to reach an accepted cell.
    for (int step = 0; step < ColCount * RowCount; ++step) {
        const bool odd = t.Col % 2 == 1;
        // A cell is accepted if it is an odd value column, or column 11 while a cell is
        // remembered. Moving right past column 11 wraps to column 1 of the next row, with row 4
        // wrapping to row 1. Moving left stops at column 1. E.g. from (9,2) toward (10,2) with
        // nothing remembered, the cursor reaches (11,2), then wraps and lands on (1,3).
        if ((odd && t.Col >= 1 && t.Col <= 9) || (t.Col == ColCount - 1 && Remembered.Col != 0))
            break;
        if (t.Col > from.Col) {
            if (t.Col >= ColCount - 1)
                t = {1, t.Row < RowCount - 1 ? t.Row + 1 : 1};
            else
                ++t.Col;
        } else {
            t.Col = std::max(1, t.Col - 1);
        }
    }
    Current = t;
    if (Changed)
        Changed();
    return t;
}

void TDriftPage::LeaveGrid()
{
    CommitCurrent();
    UpdateRatios();
    // Column 0 means no cell is remembered; an existing one is kept.
    if (Remembered.Col == 0)
        Remembered = Current;
    Current = {ColCount - 1, 1};
    if (Changed)
        Changed();
}

void TDriftPage::EnterGrid()
{
    if (Remembered.Col != 0) {
        Current = Remembered;
        // Cleared so that the next LeaveGrid remembers anew.
        Remembered = {0, 0};
    }
}

void TDriftPage::SetGroup(int dir)
{
    // Any dir above 0 is High; anything else, including 0, is Low.
    Dir = dir > 0 ? 1 : -1;
    FillGrid();
}

void TDriftPage::FillGrid()
{
    setCell(0, 0, "R");
    setCell(0, 1, "PT");
    for (int i = 0; i < 3; ++i)
        setCell(0, i + 2, FormatFixed(Levels[static_cast<std::size_t>(i)], 0));
    for (int col = 1; col <= 9; ++col)
        setCell(col, 0, col % 2 == 1 ? "Value" : "Diff");
    setCell(10, 0, "/L1");
    setCell(11, 0, "/L3");

    // Row 1 holds the measured temperatures with 2 decimals and has no differences.
    for (int j = 0; j <= 4; ++j)
        setCell(2 * j + 1, 1, DriftValueText(Value(1, Dir * j), 2));
    for (int row = 2; row <= 4; ++row) {
        for (int j = 0; j <= 4; ++j) {
            const double v = Value(row, Dir * j);
            setCell(2 * j + 1, row, DriftValueText(v, 0));
            if (j >= 1)
                setCell(2 * j, row, v > 0 ? DriftValueText(Value(row, 0) - v, 0) : std::string());
        }
    }
    UpdateRatios();
}

void TDriftPage::UpdateRatios()
{
    // Reads column 8, the last step's difference of rows 2-4. Column 10 divides it by level 1's,
    // column 11 by level 3's; e.g. differences 10, 20, 40 give 1.00, 2.00, 4.00 and 0.25, 0.50,
    // 1.00.
    std::array<double, 3> q{};
    for (int i = 0; i < 3; ++i)
        q[static_cast<std::size_t>(i)] = StrToFloatAny(Cell(8, i + 2), 0);
    for (int i = 0; i < 3; ++i) {
        setCell(10, i + 2, RatioText(q[static_cast<std::size_t>(i)], q[0]));
        setCell(11, i + 2, RatioText(q[static_cast<std::size_t>(i)], q[2]));
    }
    Calc();
}

void TDriftPage::Calc()
{
    // All eight fits are emptied, so the other group's fits show nothing after a group change.
    for (auto& group : fits_)
        for (auto& f : group)
            f.Clear();
    // Level 1 is table row 2 and level 3 is row 4.
    FitMaxDrift(Fit(MaxDriftLevel1), 2);
    FitMaxDrift(Fit(MaxDriftLevel3), 4);
    FitDistribution(Fit(DistributionLevel1), 2);
    FitDistribution(Fit(DistributionLevel3), 4);
    if (Changed)
        Changed();
}

void TDriftPage::FitMaxDrift(TDriftFit& fit, int levelRow)
{
    fit.Clear();
    int n = 0;
    for (int j = 0; j <= 4; ++j) {
        const int k = Dir * j;
        // A step gives a point only when the 20-degree reading, the step's reading and the
        // measured temperature are all above 0. The point is x = the temperature, y = the drift;
        // step 0 gives drift 0.
        if (Value(levelRow, 0) > 0 && Value(levelRow, k) > 0 && Value(1, k) > 0) {
            ++n;
            fit.X.Put(n, Value(1, k));
            fit.Y.Put(n, Value(levelRow, 0) - Value(levelRow, k));
        }
    }
    // With fewer than four points C stays empty and HasCoefficients is false.
    if (n < 4)
        return;
    try {
        fit.R2 = PolyRegression(n, fit.X, fit.Y, 2, fit.C).RSquared;
    } catch (const std::exception&) {
        // One temperature at every step: no curve through them.
        fit.C.Clear();
    }
}

void TDriftPage::FitDistribution(TDriftFit& fit, int levelRow)
{
    fit.Clear();
    // The level's drift at the last step; a drift of 0 leaves the fit empty rather than divide by
    // it.
    const double d = Value(levelRow, 0) - Value(levelRow, 4 * Dir);
    if (d == 0)
        return;
    std::array<long double, 3> x{}, y{};
    for (int i = 0; i < 3; ++i) {
        const int row = i + 2;
        x[static_cast<std::size_t>(i)] = Value(row, 0);
        // Each level's last-step drift as a fraction of d, against its 20-degree reading; the row
        // of levelRow itself gives exactly 1.
        y[static_cast<std::size_t>(i)] = (Value(row, 0) - Value(row, 4 * Dir)) / d;
        fit.X.Put(i + 1, static_cast<double>(x[static_cast<std::size_t>(i)]));
        fit.Y.Put(i + 1, static_cast<double>(y[static_cast<std::size_t>(i)]));
    }
    const auto c = SolveQuadratic3(x, y);
    for (int i = 0; i < 3; ++i)
        fit.C.Put(i + 1, static_cast<double>(c[static_cast<std::size_t>(i)]));
}

// ---- the instrument --------------------------------------------------------------

std::vector<std::string> TDriftPage::WriteNames() const
{
    const auto d = DistributionLabels();
    const auto m = MaxDriftLabels();
    return {d[0], d[1], d[2], m[0], m[1], m[2]};
}

std::vector<long double> TDriftPage::WriteValues(std::string* why)
{
    // High reading uses level 1's fits, otherwise level 3's.
    const int level = HighReading ? 1 : 3;
    TDriftFit& dist = Fit(HighReading ? DistributionLevel1 : DistributionLevel3);
    TDriftFit& max = Fit(HighReading ? MaxDriftLevel1 : MaxDriftLevel3);
    const auto dl = DistributionLabels();
    const auto ml = MaxDriftLabels();
    std::string missing;
    // Both reasons are gathered before refusing, so the user sees every missing fit at once.
    if (!dist.HasCoefficients())
        missing += "The distribution coefficients " + dl[0] + ", " + dl[1] + ", " + dl[2] + " have no values: level " +
                   std::to_string(level) + " shows no drift at the last step.\r\n";
    if (!max.HasCoefficients())
        missing += "The maximum-drift coefficients " + ml[0] + ", " + ml[1] + ", " + ml[2] +
                   " have no values: level " + std::to_string(level) +
                   " needs readings and temperatures at four or five steps.\r\n";
    if (!missing.empty()) {
        if (why)
            *why = missing + "Nothing was written.";
        return {};
    }
    std::vector<long double> v;
    // Distribution coefficients come first and maximum-drift coefficients second, in WriteNames'
    // order.
    for (TDriftFit* f : {&dist, &max})
        for (int i = 1; i <= 3; ++i)
            v.push_back(f->C.Get(i));
    return v;
}

TWriteOutcome TDriftPage::Write(TCoefficientDialogue& dialogue)
{
    TWriteOutcome refused;
    const auto names = WriteNames();
    const auto values = WriteValues(&refused.Refused);
    // The value check runs only when WriteValues gave no reason.
    if (refused.Refused.empty())
        refused.Refused = CheckCoefficientValues(names, values);
    if (!refused.Refused.empty())
        return refused;
    std::vector<std::string> texts;
    for (long double v : values)
        texts.push_back(FormatCoefficient(v));
    return dialogue.WriteCoefficientsViaBackup(names, texts, {}, true);
}

// ---- the drift file --------------------------------------------------------------

std::string TDriftPage::DefaultFileName(const std::string& instrument, TDateTime now)
{
    return "InstDrift_" + instrument + "_" + FileStamp(now) + ".txt";
}

std::string TDriftPage::InstrumentFromFileName(const std::string& path)
{
    const std::string name = platform::fileNameOf(path);
    const std::string prefix = "InstDrift_";
    const auto at = name.find(prefix);
    if (at == std::string::npos)
        return {};
    std::string part = name.substr(at + prefix.size());
    part = part.substr(0, part.find('_'));
    // At most nine digits, so stol cannot overflow a long. Leading zeros are dropped by the round
    // trip: "0042" gives "42", and "0" gives "".
    if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos)
        return {};
    const long n = std::stol(part);
    return n > 0 ? std::to_string(n) : std::string();
}

std::string TDriftPage::FileText() const
{
    std::string s;
    // Every field is preceded by ';', so the first field of the two temperature lines is empty,
    // standing where the three reading lines hold their level.
    for (int k = -4; k <= 4; ++k)
        s += ";" + fileNumber(DriftTemp(k), 1);
    s += "\r\n";
    for (int k = -4; k <= 4; ++k)
        s += ";" + fileNumber(Value(1, k), 2);
    s += "\r\n";
    for (int i = 0; i < 3; ++i) {
        s += fileNumber(Levels[static_cast<std::size_t>(i)], 0);
        for (int k = -4; k <= 4; ++k)
            s += ";" + fileNumber(Value(i + 2, k), 0);
        s += "\r\n";
    }
    return s;
}

bool TDriftPage::LoadText(const std::string& text)
{
    const auto lines = platform::splitLines(text);
    // The nine fields after the first one of a line (missing ones read 0).
    const auto nine = [](const std::vector<std::string>& f, int k) {
        // Field k+5, since field 0 is the level column.
        const std::size_t i = static_cast<std::size_t>(k + 4) + 1;
        return i < f.size() ? StrToFloatAny(f[i], 0) : 0.0;
    };
    // What the page holds now, back in place when the file has no reading.
    const std::array<double, 9> temps = g_driftTemps;
    const auto table = table_;
    const auto levels = Levels;
    bool reading = false;
    for (std::size_t l = 0; l < lines.size() && l < 5; ++l) {
        const auto f = splitFields(lines[l]);
        for (int k = -4; k <= 4; ++k) {
            const double v = nine(f, k);
            if (l == 0) {
                DriftTemp(k) = v;
            } else {
                Value(static_cast<int>(l), k) = v;
                reading = reading || (std::isfinite(v) && v != 0);
            }
        }
        // f always has at least one field, so f[0] exists even for an empty line.
        if (l >= 2)
            Levels[l - 2] = StrToFloatAny(f[0], 0);
    }
    if (!reading) {
        g_driftTemps = temps;
        table_ = table;
        Levels = levels;
        return false;
    }
    // Rewrites the grid, the ratios and the fits from the loaded values.
    FillGrid();
    return true;
}
