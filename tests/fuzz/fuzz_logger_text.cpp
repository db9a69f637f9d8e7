// Fuzz target of the logger texts the extension library imports: the FIELDS
// table form, Full measurement text and the older CTD/STD header form, and
// the conversion that derives columns from them. Input: eight bytes of
// conversion choices, then the text.
// Properties: a table that is read is exported as text that reads back as
// the same fields and cells; so is the table a conversion made; a conversion
// that fails leaves the table as it was.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "extension/import/choices.h"
#include "fuzz_tables.h"

using namespace kvdata;

namespace {

vyt::Choices choices(kvfuzz::Input& in)
{
    vyt::Choices c;
    const uint8_t a = in.byte(), b = in.byte(), d = in.byte(), e = in.byte(), f = in.byte(), g = in.byte();
    c.oxrUnits = a % 7;
    c.oxUnits = (a >> 3) % 7;
    c.salinityMethod = b % 4;
    c.depthMethod = (b >> 2) % 6;
    c.densityMethod = (b >> 5) % 4;
    c.soundMethod = d % 5;
    c.temperatureScale = (d >> 3) % 3;
    c.oxrGsw = (d >> 5) & 1;
    c.oxGsw = (d >> 6) & 1;
    c.upcast = d >> 7;
    c.parConvert = e & 1;
    c.parUnit = (e >> 1) % 3;
    c.addSound = e & 8;
    c.addFahrenheit = e & 16;
    c.keepC = e & 32;
    c.keepP = e & 64;
    c.keepPar = e & 128;
    c.addSaCt = f & 1;
    c.atlas = f & 2;
    c.useCalculatedSalinity = f & 4;
    c.hasMissingTemperature = f & 8;
    c.hasMissingSalinity = f & 16;
    c.missingTemperature = 10;
    c.missingSalinity = 35;
    c.airPressure = (f & 32) ? 1013.25 : 0;
    c.useGps = f & 64;
    c.latitude = (int(g) - 128) * 90.0 / 128;
    c.longitude = (int(in.byte()) - 128) * 180.0 / 128;
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::Input in(data, size);
    const vyt::Choices c = choices(in);
    const std::string text = in.rest();

    vyt::Data table;
    table.source = "cast.txt";
    try {
        if (!vyt::parseConversion(text, table))
            return 0;
    } catch (const std::runtime_error&) {
        return 0;
    }
    kvfuzz::checkReadBack(vyt::output(table), table, "a table read exports as text that reads back as itself");

    const std::string before = vyt::output(table);
    try {
        vyt::calculate(table, c, kvfuzz::terminalFormula);
    } catch (const std::runtime_error&) {
        kvfuzz::check(vyt::output(table) == before, "a conversion that fails leaves the table as it was");
        return 0;
    }
    kvfuzz::checkReadBack(vyt::output(table), table, "a converted table exports as text that reads back as itself");
    return 0;
}
