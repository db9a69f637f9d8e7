#pragma once
// The extension library's tables in the fuzz targets: a table's cells as
// texts and the seawater routines as the host gives them (the import tests'
// own helpers), and the check that an exported table reads back as itself.
#include <stdexcept>
#include <string>

#include "extension/import/vyt_data.h"
#include "fuzz_support.h"
#include "tests/extension/import/seawater_host.h"

namespace kvfuzz {

using tabletest::Rows;
using tabletest::rows;
using convtest::terminalFormula;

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
