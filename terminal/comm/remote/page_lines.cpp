#include "terminal/comm/remote/page_lines.h"

#include "terminal/comm/remote/station_text.h"

using namespace kvdata;

namespace kvcomm {

namespace remote {

namespace {

// A markup line: nothing but whole tags and blanks. A "<" without a later ">"
// is no tag (it takes the rest of the line with it when tags are removed).
bool isMarkup(const std::string& raw)
{
    const std::size_t open = raw.rfind('<');
    return open == std::string::npos || raw.find('>', open) != std::string::npos;
}

bool isColumnHeader(const std::string& line)
{
    return line.starts_with("#Date") && line.find(" - ") != std::string::npos;
}

} // namespace

std::vector<TPageLine> ReadPageLines(const std::vector<std::string>& lines, std::size_t body, TDateTime now)
{
    std::vector<TPageLine> out(lines.size());
    std::size_t first = lines.size(), last = lines.size();
    bool afterHeader = false;
    for (std::size_t i = body; i < lines.size(); ++i) {
        TPageLine& l = out[i];
        l.Text = CleanLine(lines[i]);
        const bool valuesLine = afterHeader;
        afterHeader = false;
        if (l.Text.starts_with("#")) {
            l.Kind = TPageLine::Comment;
            afterHeader = isColumnHeader(l.Text);
            continue;
        }
        if (l.Text.empty())
            l.Kind = isMarkup(lines[i]) ? TPageLine::Markup : TPageLine::Other;
        else
            l.Kind = BeginsWithDigit(l.Text) ? TPageLine::Data : TPageLine::Other;
        if (l.Kind == TPageLine::Other && valuesLine)
            l.LeftOut = "it stands where the newest values stand but is no data line";
        if (l.Kind != TPageLine::Data)
            continue;
        if (first == lines.size())
            first = i;
        last = i;
        if (!ReadLineKey(l.Text, l.Key) || !ReadLineStamp(l.Text, l.Time)) {
            l.Key.clear();
            l.LeftOut = "its time stamp does not read";
        } else if (l.Time - now > kMostAheadOfClock) {
            l.Key.clear();
            l.LeftOut = "its time lies more than two days after this computer's clock";
        }
    }
    // A line between the first and the last data line that is neither a data
    // line, a comment nor markup.
    for (std::size_t i = first; i < last; ++i)
        if (out[i].Kind == TPageLine::Other && out[i].LeftOut.empty())
            out[i].LeftOut = "it stands among the data lines but is no data line";
    return out;
}

std::size_t NewestPageLine(const std::vector<TPageLine>& read, std::size_t body)
{
    for (std::size_t i = body; i < read.size(); ++i)
        if (read[i].Kind == TPageLine::Data || !read[i].LeftOut.empty())
            return i;
    return read.size();
}

} // namespace remote

} // namespace kvcomm
