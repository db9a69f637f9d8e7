/*
 * Writes and reads the calibration dialog's record texts. The text functions put an "Instr:" line,
 * option or formula lines and the point lines of a page's table into CRLF text. The load functions
 * split such text into lines and read the same parts back through readPoints. They change the page
 * only when some point holds a value.
 */
#include "terminal/calib/records/cal_records.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <utility>
#include <vector>

#include "platform/lines.h"
#include "platform/text.h"
#include "terminal/calib/coefficient_text.h"
#include "terminal/calib/conductivity/conductivity_page.h"
#include "terminal/calib/records/cal_files.h"
#include "terminal/calib/thermistor/thermistor_page.h"
#include "terminal/data/fit_numerics.h"
#include "terminal/data/helpers.h"

using namespace kvdata;

namespace {

// The formula kinds as ConductivityRecordText writes them, without the " {"; the index is the
// page's formula number.
const char* const kFormulaKeys[4] = {"3p formula", "2p formula", "MEVO 1/x formula", "Linear formula"};

std::string afterColon(const std::string& line)
{
    const auto colon = line.find(':');
    // Empty when the line has no colon.
    return colon == std::string::npos ? std::string() : platform::trimControls(line.substr(colon + 1));
}

// The rows whose x cell holds something, in row order.
std::vector<int> filledRows(const TPointTable& t)
{
    std::vector<int> rows;
    for (int r = 1; r <= t.RowCount(); ++r)
        if (!platform::trimControls(t.Cell(1, r)).empty())
            rows.push_back(r);
    return rows;
}

void addPoints(std::string& s, const TPointTable& t, char x, char y)
{
    const auto rows = filledRows(t);
    // All x lines come before all y lines, each with its table row, so gaps in the table survive a
    // round trip; e.g. "R3: 1000.0" then "T3: 25.0".
    for (int r : rows)
        s += std::string(1, x) + std::to_string(r) + ": " + t.Cell(1, r) + "\r\n";
    for (int r : rows)
        s += std::string(1, y) + std::to_string(r) + ": " + t.Cell(2, r) + "\r\n";
}

// The first line: the instrument number when it is an "Instr:" line.
void readInstrument(const std::vector<std::string>& lines, TRecordLoad& out)
{
    // Only the first line is checked; without "Instr:" there, HasInstrument stays false.
    if (!lines.empty() && lines[0].find("Instr:") != std::string::npos) {
        out.HasInstrument = true;
        out.Instrument = afterColon(lines[0]);
    }
}

// One cell a point line fills.
struct TPointCell {
    int Col;
    int Row;
    std::string Text;
};

// Whether a cell's text is a value, read as the table commits it.
bool isValue(const std::string& text)
{
    double v = 0;
    return TryStrToFloat(LocalizeDecimalSeparator(text), v) && !IsNanOrInf(v);
}

// The point lines from `from` on: the cells of columns 1 (letter x) and 2
// (letter y) they fill. Reading ends at the first line of another kind; rows
// above the table's limit are refused and named.
std::vector<TPointCell> readPoints(const std::vector<std::string>& lines, std::size_t from, char x, char y,
                                   TRecordLoad& out)
{
    std::vector<TPointCell> cells;
    std::string refused;
    for (std::size_t i = from; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty() || (line[0] != x && line[0] != y))
            break;
        const auto colon = line.find(':');
        // The row number is the text between the letter and the colon, so "R12: 3.5" gives "12"; a
        // line without a colon gives an empty number and counts as unreadable.
        const std::string number =
            colon == std::string::npos ? std::string() : platform::trimControls(line.substr(1, colon - 1));
        long row = 0;
        const auto r = std::from_chars(number.data(), number.data() + number.size(), row);
        if (number.empty() || r.ec != std::errc() || r.ptr != number.data() + number.size()) {
            out.Problem = "The line \"" + line + "\" of the record could not be read; the lines after it were not loaded.";
            break;
        }
        // Rows below 1 are skipped without a message; rows above MaxRows are named in Problem,
        // ahead of any unreadable-line message.
        if (row < 1)
            continue;
        if (row > TPointTable::MaxRows) {
            refused += (refused.empty() ? "" : ", ") + line.substr(0, colon);
            continue;
        }
        cells.push_back({line[0] == x ? 1 : 2, static_cast<int>(row), afterColon(line)});
    }
    if (!refused.empty()) {
        const std::string why = "The table holds " + std::to_string(TPointTable::MaxRows) +
                                " rows; the points " + refused + " were not loaded.";
        out.Problem = out.Problem.empty() ? why : why + "\r\n" + out.Problem;
    }
    // A point is a row with its resistance or factor, as the record is written;
    // a later line of a row takes the place of an earlier one.
    std::map<int, std::string> rows;
    for (const TPointCell& c : cells)
        if (c.Col == 1)
            rows[c.Row] = c.Text;
    // NoData is also true when there are no point lines at all.
    out.NoData = std::none_of(rows.begin(), rows.end(), [](const auto& row) { return isValue(row.second); });
    return cells;
}

// Columns 1 and 2 of the table emptied, then the cells of the point lines
// (the table grows to the highest row).
void putPoints(TPointTable& t, const std::vector<TPointCell>& cells)
{
    for (int r = 1; r <= t.RowCount(); ++r) {
        t.SetCell(1, r, "");
        t.SetCell(2, r, "");
    }
    for (const TPointCell& c : cells) {
        // The table grows to each row it meets and never shrinks; cells are written in line order,
        // so here too a later line of a row wins.
        if (c.Row > t.RowCount())
            t.SetRowCount(c.Row);
        t.SetCell(c.Col, c.Row, c.Text);
    }
}

} // namespace

std::string RecordFileName(const std::string& prefix, const std::string& instrument, TDateTime now)
{
    return prefix + instrument + "_" + FileStamp(now) + ".txt";
}

std::string TemperatureRecordText(TThermistorPage& page, const std::string& instrument)
{
    std::string s = "Instr: " + instrument + "\r\n";
    // Each option is written as "1" or "0"; the LSQFIT line appears only when the page enables
    // that option.
    s += std::string("4Coeff: ") + (page.CoefCount == 4 ? "1" : "0") + "\r\n";
    s += std::string("OldKelvin: ") + (page.OldKelvin ? "1" : "0") + "\r\n";
    if (page.LsqfitEnabled())
        s += std::string("LSQFIT: ") + (page.Lsqfit ? "1" : "0") + "\r\n";
    addPoints(s, page.Table, 'R', 'T');
    const char* names[4] = {"Out A: ", "Out B: ", "Out C: ", "Out D: "};
    for (int i = 0; i < page.CoefCount; ++i)
        s += names[i] + FormatCoefficient(page.Coef[static_cast<std::size_t>(i)]) + "\r\n";
    return s;
}

std::string ConductivityRecordText(TConductivityPage& page, const std::string& instrument)
{
    // A formula number outside 0..3 is written as the 3p formula.
    const int f = page.Formula >= 0 && page.Formula <= 3 ? page.Formula : 0;
    const char* kinds[4] = {"3p formula {", "2p formula {", "MEVO 1/x formula {", "Linear formula {"};
    std::string s = "Instr: " + instrument + "\r\n";
    s += std::string(kinds[f]) + TConductivityPage::FormulaTexts[static_cast<std::size_t>(f)] + "}\r\n";
    addPoints(s, page.Table, 'N', 'C');
    const char* names[4] = {"Out A3: ", "Out B3: ", "Out C3: ", "Out D3: "};
    // Four coefficient lines for the 3p formula, two for the linear one, three otherwise.
    const int count = f == 0 ? 4 : f == 3 ? 2 : 3;
    for (int i = 0; i < count; ++i)
        s += names[i] + FormatCoefficient(page.Coef[static_cast<std::size_t>(i)]) + "\r\n";
    return s;
}

TRecordLoad LoadTemperatureRecord(TThermistorPage& page, const std::string& text)
{
    TRecordLoad out;
    const auto lines = platform::splitLines(text);
    // Option lines: their first ":" stands after the fifth character.
    enum Option { FourCoeff, OldKelvin, Lsqfit };
    std::vector<std::pair<Option, bool>> options;
    std::size_t i = 1;
    for (; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const auto colon = line.find(':');
        // "4Coeff:" has its colon at index 6 and "OldKelvin:" at 9, while a point line such as
        // "R1:" has it at 2, so the first point line ends the options; a colon line naming no
        // option is passed over.
        if (colon == std::string::npos || colon < 5)
            break;
        const bool on = afterColon(line) == "1";
        if (line.find("4Coeff") != std::string::npos)
            options.emplace_back(FourCoeff, on);
        else if (line.find("OldKelvin") != std::string::npos)
            options.emplace_back(OldKelvin, on);
        else if (line.find("LSQFIT") != std::string::npos)
            options.emplace_back(Lsqfit, on);
    }
    const auto cells = readPoints(lines, i, 'R', 'T', out);
    // With no point value the page is left as it was, though Problem may still hold a message from
    // readPoints.
    if (out.NoData)
        return out;  // nothing taken
    readInstrument(lines, out);
    // Options are applied in file order, each only where it differs from the page, before the
    // points go in.
    for (const auto& [option, on] : options) {
        if (option == FourCoeff && (page.CoefCount == 4) != on)
            page.SetFourCoefficients(on);
        else if (option == OldKelvin && page.OldKelvin != on)
            page.SetOldKelvin(on);
        else if (option == Lsqfit && page.Lsqfit != on)
            page.SetLsqfit(on);
    }
    putPoints(page.Table, cells);
    page.CommitAll();
    page.CommitCurrent(true);
    return out;
}

TRecordLoad LoadConductivityRecord(TConductivityPage& page, const std::string& text)
{
    TRecordLoad out;
    const auto lines = platform::splitLines(text);
    int formula = page.Formula;
    if (lines.size() > 1)
        for (int f = 0; f < 4; ++f)
            if (lines[1].find(kFormulaKeys[f]) != std::string::npos) {
                formula = f;
                break;
            }
    const auto cells = readPoints(lines, 2, 'N', 'C', out);
    if (out.NoData)
        return out;  // nothing taken
    readInstrument(lines, out);
    putPoints(page.Table, cells);
    page.SetFormula(formula);
    page.CommitAll();
    page.CommitCurrent(true);
    return out;
}
