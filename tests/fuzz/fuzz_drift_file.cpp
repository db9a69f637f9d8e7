// Fuzz target of the drift file reader (the Drift page's load): any file is
// loaded into a page.
//
// Input: the file's bytes (Windows-1252, as they are read from disk).
//
// Properties: a file without a reading leaves the page and the bath
// temperatures as they were; the same lines with CR LF, LF, CR, LF CR or
// CR CR LF line ends load as the file does; the file the page then writes
// (its values rounded to the file's decimals) loads again into a fresh page
// and is written again byte for byte.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/codepage.h"
#include "platform/lines.h"
#include "terminal/calib/drift/drift_page.h"

namespace {

// The page and the program's bath temperatures, as the file would hold them
// with every value in full.
std::string state(const TDriftPage& page)
{
    std::string s;
    const auto add = [&](double v) {
        s += std::isnan(v) ? std::string("nan") : std::to_string(v);
        s += ';';
    };
    for (int k = -4; k <= 4; ++k)
        add(DriftTemp(k));
    for (int row = 1; row <= 4; ++row)
        for (int k = -4; k <= 4; ++k)
            add(page.Value(row, k));
    for (double level : page.Levels)
        add(level);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using kvfuzz::check;
    kvfuzz::prompt();
    const std::string text = platform::cp1252ToUtf8(std::string(reinterpret_cast<const char*>(data), size));

    ResetDriftTemps();
    TDriftPage page;
    const std::string before = state(page);
    const bool loaded = page.LoadText(text);
    const std::string after = state(page);
    if (!loaded)
        check(after == before, "a file without a reading changes nothing");

    for (const char* eol : {"\r\n", "\n", "\r", "\n\r", "\r\r\n"}) {
        std::string other;
        for (const std::string& line : platform::splitLines(text))
            other += line + eol;
        ResetDriftTemps();
        TDriftPage again;
        check(again.LoadText(other) == loaded && state(again) == after, "every line-end form loads as the file does");
    }

    const std::string written = page.FileText();
    ResetDriftTemps();
    TDriftPage back;
    if (back.LoadText(written))
        check(back.FileText() == written, "the file written reads back as itself");
    ResetDriftTemps();
    return 0;
}
