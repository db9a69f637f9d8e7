#pragma once
// The test host of the conversion: a host-services table whose seawater
// callback runs the terminal program's own routines, as the terminal program
// fills it, and small helpers for building tables.
#include "extension/host_services.h"
#include "extension/import/convert.h"
#include "table_rows.h"
#include "terminal/data/seawater.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace convtest {

inline double terminalFormula(int32_t index, double a, double b, double c)
{
    using namespace kvdata;
    switch (index) {
    case VYT_FORMULA_SALINITY: return Salinity(a, b, c);
    case VYT_FORMULA_SOUND_VELOCITY: return SoundVelocity(a, b, c);
    case VYT_FORMULA_SIGMA80: return Sigma80(a, b, c);
    case VYT_FORMULA_GRAVITY: return Gravity(a, b);
    }
    return 0;
}

inline const HostServices& host()
{
    static const HostServices services = [] {
        HostServices s{};
        s.size = sizeof(HostServices);
        s.version = VYT_HOST_SERVICES_VERSION;
        s.formula = terminalFormula;
        return s;
    }();
    return services;
}

inline vyt::Formula formula() { return host().formula; }

// A table of DATE and TIME plus the given fields; each row lists the cells of
// the given fields.
inline vyt::Data table(const std::vector<std::string>& fields, const std::vector<std::vector<std::string>>& rows)
{
    std::vector<std::string> names = {"DATE", "TIME"};
    names.insert(names.end(), fields.begin(), fields.end());
    tabletest::Rows all;
    int second = 0;
    for (const auto& cells : rows) {
        std::vector<std::string> row = {"2021-05-03", "12:00:0" + std::to_string(second++ % 10)};
        row.insert(row.end(), cells.begin(), cells.end());
        all.push_back(row);
    }
    vyt::Data d = tabletest::make(names, all);
    d.source = "cast.txt";
    return d;
}

inline std::string column(const vyt::Data& d, const std::string& name, std::size_t row)
{
    const int at = vyt::index(d, name);
    if (at < 0)
        throw std::logic_error("no column " + name);
    if (row >= d.rowCount())
        throw std::logic_error("no row " + std::to_string(row));
    return d.text(row, static_cast<std::size_t>(at));
}

inline std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

// The comments a conversion added after the ones the table had.
inline std::vector<std::string> notesAfter(const vyt::Data& before, const vyt::Data& after)
{
    return std::vector<std::string>(after.comments.begin() + before.comments.size(), after.comments.end());
}

} // namespace convtest
