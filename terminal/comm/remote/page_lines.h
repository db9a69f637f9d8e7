#pragma once
// The reading of a Q61 page's lines: which are data lines, and which of them
// are left out, their time stamps being no time or too far ahead of this
// computer's clock. A data line is left out when
// - its time stamp does not read as a time;
// - its time lies more than two days after this computer's clock (no time
//   zone is that far; a hit year such as 3024 would otherwise carry the page
//   key past every later line);
// and a line between the page's first and last data lines (or the line after
// a "#Date" header, which holds the newest values) that is neither a data
// line, a comment nor markup is a data line whose first characters were hit.
// Nothing else is judged: not a line's count of values, nor how it writes its
// stamp, nor its time against the other lines or the lines stored before (a
// station's clock may be set back or forward, its firmware may write its
// stamps otherwise, and a line may carry a value the others do not).
#include <cstddef>
#include <string>
#include <vector>

#include "terminal/data/date_time.h"

namespace kvcomm {

namespace remote {

// How far a data line's time may lie after this computer's clock, days.
inline constexpr double kMostAheadOfClock = 2.0;

struct TPageLine {
    enum TKind { Comment, Markup, Data, Other };
    TKind Kind = Markup;
    std::string Text;              // without tags and surrounding blanks
    std::string Key;               // a data line's stamp as "yyyy-mm-dd hh:nn:ss" ("" when it is left out)
    kvdata::TDateTime Time = 0;    // the stamp's time
    std::string LeftOut;           // why the line is left out ("" when it is not)
    bool Kept() const { return Kind == Data && LeftOut.empty(); }
};

// The page's lines from `body` on (lines before it are left as Markup);
// `now` is this computer's clock.
std::vector<TPageLine> ReadPageLines(const std::vector<std::string>& lines, std::size_t body, kvdata::TDateTime now);

// The index of the page's newest line: its first data line, or a line left
// out before it (lines.size() when there is none).
std::size_t NewestPageLine(const std::vector<TPageLine>& read, std::size_t body);

} // namespace remote

} // namespace kvcomm
