#pragma once
// The judgement of a Q61 page's lines: which are data lines, and which of
// them arrived damaged. A station's own steady layout is never damage: a line
// is judged against the other lines of its page and the station's stored
// lines, not against a form of our own. The station's lines are the newest
// few lines of the page's data file that are not on the page (a line on the
// page speaks for itself once, and the same page read again is judged as it
// was); they are asked only where the page's own lines leave it open, and
// only when the file starts with the header the line stands under. A data
// line is damaged when
// - its time stamp does not read as a time;
// - its stamp is written otherwise than the other lines write theirs (another
//   separator, or a number padded with a blank where they pad with "0"): the
//   values are found by counting blanks from the line's start, so a blank put
//   into the stamp would give every value to another column;
// - it carries another number of values than the other lines do;
// - its time is out of order with the lines beside it (the page lists the
//   newest line first) where its neighbours are in order without it (a step
//   of the station's clock, such as the hour repeated when summer time ends,
//   is no damage; the newest line is judged by the clock alone), or lies far
//   after the station's clock;
// and a line between the page's first and last data lines (or the line after
// a "#Date" header, which holds the newest values) that is neither a data
// line, a comment nor markup is a data line whose first characters were hit.
//
// Where the other lines leave it open (a layout the lines share by no clear
// majority), nothing is judged damaged on that count.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "terminal/data/date_time.h"

namespace kvcomm {

namespace remote {

struct TPageLine {
    enum TKind { Comment, Markup, Data, Other };
    TKind Kind = Markup;
    std::string Text;              // without tags and surrounding blanks
    std::string Key;               // a data line's stamp as "yyyy-mm-dd hh:nn:ss" ("" when it does not read)
    kvdata::TDateTime Time = 0;    // the stamp's time
    int32_t Values = 0;            // the fields of a data line (CountValues)
    int32_t HeaderColumns = 0;     // the columns of the "#Date - ..." header above it (0: none)
    std::string Damage;            // why the line is taken for damaged ("" when it is not)
    bool Whole() const { return Kind == Data && Damage.empty(); }
};

// What the station tells about the page besides its lines.
struct TPageEvidence {
    std::vector<std::string> StoredLines;  // the data lines of the page's data file's tail, oldest first
    std::string StoredHeader;     // the "#Date - ..." header the data file starts with ("" none)
    kvdata::TDateTime Now = 0;    // the PC's clock
    double StampLead = -1e100;    // how far the station's newest line was ahead of the PC's clock
                                  // at its last read, days (below -1e99: not known)
    double Interval = 0;          // the station's interval between lines, days (0: not known)
};

// The page's lines from `body` on (lines before it are left as Markup).
std::vector<TPageLine> JudgePageLines(const std::vector<std::string>& lines, std::size_t body,
                                      const TPageEvidence& evidence);

// A "#Date - Time - ..." line, which names the columns of the lines below it.
bool IsColumnHeader(const std::string& line);
// The column header among the comment lines a data file starts with ("" none).
std::string DataFileHeader(const std::string& fileHead);
// The data lines of a data file's text whose stamps read, oldest first.
std::vector<std::string> StoredDataLines(const std::string& fileText);

} // namespace remote

} // namespace kvcomm
