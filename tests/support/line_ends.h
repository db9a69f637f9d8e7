#pragma once
// The forms a text file reaches the program in: its lines joined by CR LF, LF,
// CR, LF CR or CR CR LF (a CR LF file after one more text-mode transfer), each
// with and without a line end after the last line. A reader of outside text
// must read every form as it reads the CR LF form.
#include <string>
#include <string_view>
#include <vector>

#include "platform/lines.h"

namespace kvtest {

struct LineEndForm {
    std::string name;  // "CR LF", "LF CR, no last line end", ...
    std::string text;
};

// The ten forms of the text whose lines `crlfText` gives (it is read with the
// project's line reader, so it may itself use any line end).
inline std::vector<LineEndForm> lineEndForms(std::string_view crlfText)
{
    static const std::pair<const char*, const char*> ends[] = {
        {"CR LF", "\r\n"}, {"LF", "\n"}, {"CR", "\r"}, {"LF CR", "\n\r"}, {"CR CR LF", "\r\r\n"}};
    const std::vector<std::string> lines = platform::splitLines(crlfText);
    std::vector<LineEndForm> out;
    for (const auto& [name, eol] : ends)
        for (bool lastEnd : {true, false}) {
            std::string text;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                text += lines[i];
                if (i + 1 < lines.size() || lastEnd)
                    text += eol;
            }
            out.push_back({std::string(name) + (lastEnd ? "" : ", no last line end"), text});
        }
    return out;
}

} // namespace kvtest
