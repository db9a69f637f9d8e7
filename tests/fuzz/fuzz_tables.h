#pragma once
// The extension library's tables in the fuzz targets: a table's cells as
// texts, the seawater routines of the terminal program as the host gives
// them, and the check that an exported table reads back as itself.
#include <stdexcept>
#include <string>
#include <vector>

#include "extension/host_services.h"
#include "extension/import/convert.h"
#include "extension/import/vyt_data.h"
#include "fuzz_support.h"
#include "terminal/data/seawater.h"

namespace kvfuzz {

using Rows = std::vector<std::vector<std::string>>;

inline Rows rows(const vyt::Data& d)
{
    Rows all(d.rowCount());
    for (std::size_t r = 0; r < all.size(); ++r)
        for (const vyt::Column& c : d.columns)
            all[r].push_back(c.text(r));
    return all;
}

inline double terminalFormula(int index, double a, double b, double c)
{
    switch (index) {
    case VYT_FORMULA_SALINITY: return Salinity(a, b, c);
    case VYT_FORMULA_SOUND_VELOCITY: return SoundVelocity(a, b, c);
    case VYT_FORMULA_SIGMA80: return Sigma80(a, b, c);
    case VYT_FORMULA_GRAVITY: return Gravity(a, b);
    }
    return 0;
}

// `bytes`, an export of `table`, reads back as a table of the same fields
// and cell texts.
inline void checkReadBack(const std::string& bytes, const vyt::Data& table, const char* what)
{
    vyt::Data again;
    bool read = false;
    try {
        read = vyt::parse(bytes, again);
    } catch (const std::runtime_error& e) {
        fail(what, std::string("refused: ") + e.what() + "\n" + bytes);
    }
    if (!read)
        fail(what, "not recognised:\n" + bytes);
    if (again.fields != table.fields || rows(again) != rows(table))
        fail(what, "read back differently:\n" + bytes);
}

} // namespace kvfuzz
