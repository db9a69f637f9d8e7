#pragma once
// Tables in tests: built from rows of cell texts, and read back as them.
#include "extension/import/vyt_data.h"

#include <string>
#include <vector>

namespace tabletest {

using Rows = std::vector<std::vector<std::string>>;

// One row's cell texts.
inline std::vector<std::string> row(const vyt::Data& d, std::size_t r)
{
    std::vector<std::string> texts;
    for (const vyt::Column& c : d.columns)
        texts.push_back(c.text(r));
    return texts;
}

// Every row's cell texts.
inline Rows rows(const vyt::Data& d)
{
    Rows all;
    for (std::size_t r = 0; r < d.rowCount(); ++r)
        all.push_back(row(d, r));
    return all;
}

// A table of the fields and rows, each cell as read.
inline vyt::Data make(const std::vector<std::string>& fields, const Rows& cells)
{
    vyt::Data d;
    for (const auto& f : fields)
        vyt::addField(d, f);
    for (const auto& row : cells)
        vyt::addRow(d, row);
    return d;
}

} // namespace tabletest
