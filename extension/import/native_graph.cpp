#include "extension/import/native_graph.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

namespace vytnative {

namespace {

bool endsWith(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

int fieldIndex(const vyt::Data& data, std::string_view name)
{
    const auto it = std::find(data.fields.begin(), data.fields.end(), name);
    return it == data.fields.end() ? -1 : static_cast<int>(it - data.fields.begin());
}

// The preferred fields of the single graph of each quantity group.
std::vector<std::string_view> preferred(int group)
{
    switch (group) {
    case 0: return {"S", "S_from_C", "Salinity_VYT", "T", "T_degF"};
    case 1:
        return {"Sound_velocity_TEOS10_m_s", "Sound_velocity_Mackenzie_m_s", "Sound_velocity_DelGrosso_m_s",
                "Sound_velocity_NPL_m_s",    "Sound_velocity_VYT_m_s",       "Density_TEOS10_kg_m3",
                "SigmaT_EOS80_kg_m3",        "Density_anomaly_legacy_kg_m3", "Density_anomaly_VYT_kg_m3"};
    case 2: return {"OX", "OxR", "OxR_mg_L", "OxR_mL_L"};
    case 3: return {"Depth_m", "P"};
    case 4: return {"OF", "Par"};
    case 5: return {"OT", "Tilt"};
    case 6: return {"C", "T", "T_degF"};
    default: return {"T", "T_degF", "Par"};
    }
}

} // namespace

std::vector<int> graphColumns(const vyt::Data& data)
{
    std::vector<int> columns;
    for (std::size_t i = 0; i < data.fields.size(); ++i) {
        const std::string& f = data.fields[i];
        if (f == "DATE" || f == "TIME" || endsWith(f, "_DATE") || endsWith(f, "_TIME") || endsWith(f, "_separator"))
            continue;
        columns.push_back(static_cast<int>(i));
    }
    return columns;
}

Slots openSlots(const vyt::Data& data, const std::vector<int>& columns, bool single, int group)
{
    Slots slots;
    slots.fill(-1);
    const int wanted = single ? 1 : kSlotCount;
    int filled = 0;
    for (int c : columns) {
        if (filled == wanted)
            break;
        const std::string& f = data.fields[static_cast<std::size_t>(c)];
        if (f == "COUNT" || endsWith(f, "_COUNT") || endsWith(f, "_Delta_seconds"))
            continue;
        slots[static_cast<std::size_t>(filled++)] = c;
    }
    if (filled == 0 && !columns.empty())
        slots[0] = columns.front();
    if (!single)
        return slots;

    std::vector<int> found;
    for (std::string_view name : preferred(group)) {
        const int i = fieldIndex(data, name);
        if (i >= 0)
            found.push_back(i);
        if (found.size() == 2)
            break;
    }
    if (found.empty())
        return slots;
    slots.fill(-1);
    slots[0] = found[0];
    if (found.size() > 1)
        slots[1] = found[1];
    return slots;
}

int depthField(const vyt::Data& data)
{
    const int depth = fieldIndex(data, "Depth_m");
    return depth >= 0 ? depth : fieldIndex(data, "P");
}

int graphBaseIndex(const vyt::Data& data, bool depthRequested)
{
    return depthRequested && depthField(data) >= 0 ? 0 : 1;
}

std::string depthOptionCaption(const vyt::Data& data)
{
    return fieldIndex(data, "Depth_m") >= 0 ? "Depth (m)" : "Pressure (dbar)";
}

RowRange plotRows(long long selFirst, long long selLast, std::size_t rowCount)
{
    const long long n = static_cast<long long>(rowCount);
    if (selFirst < 0 || selFirst >= n || selLast < 0 || selLast >= n || selLast < selFirst)
        return {0, n - 1};
    return {selFirst, selLast};
}

std::vector<SlotPoint> slotPoints(const vyt::Data& data, const std::vector<double>& times, int field, bool timeBase,
                                  RowRange rows)
{
    std::vector<SlotPoint> points;
    if (field < 0 || static_cast<std::size_t>(field) >= data.columns.size())
        return points;
    const int depth = timeBase ? -1 : depthField(data);
    if (!timeBase && depth < 0)
        return points;
    const vyt::Column& column = data.columns[static_cast<std::size_t>(field)];
    for (long long r = std::max(rows.first, 0LL); r <= rows.last && r < static_cast<long long>(data.rowCount()); ++r) {
        const auto row = static_cast<std::size_t>(r);
        double y = 0;
        if (timeBase) {
            if (row >= times.size() || times.empty())
                continue;
            y = times[row] - times.front();
        } else {
            y = data.columns[static_cast<std::size_t>(depth)].value(row);
        }
        if (!std::isfinite(y))
            continue;
        const double x = column.value(row);
        if (column.empty(row) || !std::isfinite(x))
            points.push_back({0, y, true});
        else
            points.push_back({x, y, false});
    }
    return points;
}

std::string baseAxisTitle(const vyt::Data& data, bool timeBase)
{
    if (timeBase)
        return "Time (seconds from first measurement)";
    const int depth = depthField(data);
    return depth < 0 ? "No depth field" : data.fields[static_cast<std::size_t>(depth)];
}

const char* selectorLabel(bool single)
{
    return single ? "Graph fields (choose fields below)" : "Multigraph fields (up to 10 visible at once)";
}

} // namespace vytnative
