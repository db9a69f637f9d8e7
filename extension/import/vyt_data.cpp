// The field table: the column operations, building a table field by field and
// row by row, the fields' display labels, and splitting and trimming texts.
#include "extension/import/vyt_data.h"

#include "extension/import/vyt_data_detail.h"
#include "extension/import/vyt_text.h"
#include "platform/text.h"

namespace vyt {

using namespace detail;

// ---- labels -----------------------------------------------------------------

std::u16string fieldLabel(std::string_view name)
{
    // A prefixed name keeps its prefix before the label of the rest: "M1_T" gives "M1_T -
    // Temperature (°C, Celsius)".
    if (startsWith(name, "M1_") || startsWith(name, "M2_"))
        return wide(name.substr(0, 3), CodePage::Utf8) + fieldLabel(name.substr(3));
    struct Label {
        const char* name;
        const char16_t* label;
    };
    static const Label labels[] = {
        {"Delta_seconds", u"Time difference (seconds)"},
        {"C", u"C - Conductivity (mS/cm)"},
        {"T", u"T - Temperature (\u00B0C, Celsius)"},
        {"T_degF", u"T_degF - Temperature (\u00B0F, Fahrenheit)"},
        {"P", u"P - Pressure (dbar)"},
        {"OF", u"OF - Fluorescence (\u00B5g/L)"},
        {"OT", u"OT - Turbidity (FTU)"},
        {"S", u"S - Salinity"},
        {"S_from_C", u"S_from_C - Salinity"},
        {"Salinity_VYT", u"Salinity_VYT - Salinity"},
        {"Par", u"Par - PAR"},
        {"Par_umol_m2_s", u"PAR (\u00B5mol photons/m\u00B2/s)"},
        {"Depth_m", u"Real depth (m)"},
        {"OX", u"OX - MEVO275 (%)"},
        {"OxR", u"OxR - RINKO (%)"},
        {"OxR_mg_L", u"OxR (mg/L)"},
        {"OxR_mL_L", u"OxR (mL/L)"},
        {"OX_mg_L", u"OX (mg/L)"},
        {"OX_mL_L", u"OX (mL/L)"},
        {"Sound_velocity_VYT_m_s", u"Sound velocity (m/s)"},
        {"Density_anomaly_VYT_kg_m3", u"Density -1000 (kg/m3)"},
    };
    // The first entry whose name matches exactly gives the label; any other name is shown as it
    // is, read as UTF-8.
    for (const auto& l : labels)
        if (name == l.name)
            return l.label;
    return wide(name, CodePage::Utf8);
}

// ---- column operations --------------------------------------------------------

int index(const Data& table, std::string_view name)
{
    // The first field of that name wins; names are unique only once the table is validated.
    for (std::size_t i = 0; i < table.fields.size(); ++i)
        if (table.fields[i] == name)
            return static_cast<int>(i);
    return -1;
}

bool complete(const Data& table, std::string_view name)
{
    const int at = index(table, name);
    // A field counts as complete only when it has a column, no empty cell, and as many cells as
    // the first column has rows.
    return at >= 0 && static_cast<std::size_t>(at) < table.columns.size() &&
           table.columns[at].emptyCells() == 0 && table.columns[at].size() == table.rowCount();
}

bool hasValue(const Data& table, std::size_t row, std::string_view name)
{
    const int at = index(table, name);
    // A row beyond the column, or a missing field or column, counts as no value.
    return at >= 0 && static_cast<std::size_t>(at) < table.columns.size() && row < table.columns[at].size() &&
           !table.columns[at].empty(row);
}

double val(const Data& table, std::size_t row, std::string_view name)
{
    const int at = index(table, name);
    if (at < 0)
        fail("Missing field: " + std::string(name));
    // A field without a column or a row beyond it reads as number() of an empty text, the same way
    // an empty cell reads.
    if (static_cast<std::size_t>(at) >= table.columns.size() || row >= table.columns[at].size())
        return number({});
    return table.columns[at].number(row);
}

void append(Data& table, const std::string& name, Column column)
{
    // The length is checked before the name, so a column of the wrong length fails with the length
    // message even when its name is taken.
    if (column.size() != table.rowCount())
        fail("Calculated column row count mismatch: " + name);
    if (index(table, name) >= 0)
        fail("Calculated field already exists: " + name +
             ". Keep the existing field or start from the original input file.");
    table.fields.push_back(name);
    table.columns.push_back(std::move(column));
}

void removeField(Data& table, std::string_view name)
{
    const int at = index(table, name);
    // An absent name is no error; the table stays as it was.
    if (at < 0)
        return;
    table.fields.erase(table.fields.begin() + at);
    if (static_cast<std::size_t>(at) < table.columns.size())
        table.columns.erase(table.columns.begin() + at);
}

bool canSal(const Data& table)
{
    // Salinity can be had from S itself, or from C, T and P when all three have every cell.
    return complete(table, "S") || (complete(table, "C") && complete(table, "T") && complete(table, "P"));
}

void addField(Data& table, std::string name, Column::Kind kind)
{
    // DATE and TIME are kept as text even when asked for as measured.
    if (kind == Column::Kind::Measured && (name == "DATE" || name == "TIME"))
        kind = Column::Kind::Text;
    // Taken before the push, since a table without columns has 0 rows; the new column is then
    // padded to the rows the table has.
    const std::size_t rows = table.rowCount();
    table.fields.push_back(std::move(name));
    table.columns.emplace_back(kind);
    table.columns.back().pushEmpty(rows);
}

void addRow(Data& table, const std::vector<std::string_view>& cells)
{
    // Taken before any push, because rowCount reads the first column, which grows with the first
    // cell pushed.
    const std::size_t row = table.rowCount();
    const std::size_t width = table.columns.size();
    for (std::size_t c = 0; c < width; ++c) {
        // Cells beyond the fields are dropped, and fields beyond the cells get an empty cell, so
        // all columns stay equally long.
        if (c < cells.size())
            table.columns[c].push(cells[c]);
        else
            table.columns[c].pushEmpty();
    }
    // Only the first row with another number of cells than fields is recorded.
    if (cells.size() != width && table.raggedRow == kNoRow)
        table.raggedRow = row;
}

void addRow(Data& table, const std::vector<std::string>& cells)
{
    // The views point into `cells`, which outlives the call, and each column stores its own bytes.
    addRow(table, std::vector<std::string_view>(cells.begin(), cells.end()));
}

std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t from = 0;
    // Each separator ends a piece, so "a,,b" gives three pieces, a trailing separator gives an
    // empty last piece, and an empty text gives one empty piece; each piece is trimmed of
    // platform::kBlanksAndLineEnds.
    for (;;) {
        const std::size_t at = text.find(separator, from);
        if (at == std::string_view::npos) {
            pieces.emplace_back(platform::trimView(text.substr(from), platform::kBlanksAndLineEnds));
            return pieces;
        }
        pieces.emplace_back(platform::trimView(text.substr(from, at - from), platform::kBlanksAndLineEnds));
        from = at + 1;
    }
}

} // namespace vyt
