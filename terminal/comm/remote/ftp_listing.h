#pragma once
// Folder listings of FTP servers (the LIST answer): the Unix "ls -l" form and
// the DOS form, turned into names, kinds and modification times.
#include <string>
#include <vector>

#include "terminal/data/date_time.h"

namespace kvcomm {

namespace remote {

struct TFtpEntry {
    enum Kind { File, Directory, Other };
    std::string Name;
    Kind Type = Other;
    kvdata::TDateTime Modified = 0;  // 0 as the time of day when the listing gives none
    bool HasTimeOfDay = false;
};

// Drops empty lines; a line ending in ":" starts a section and is dropped.
// Before the first section lines are kept; inside one only lines whose last two
// characters, trimmed, are "." are kept, without their last character and with
// the section text appended.
std::vector<std::string> NormaliseListing(const std::vector<std::string>& lines);

// One listing line; false for lines that name no entry ("total 12", ...).
// A Unix date without a year is taken in the year that puts it no later than
// a day after Now.
bool ParseListingLine(const std::string& line, kvdata::TDateTime Now, TFtpEntry& entry);

std::vector<TFtpEntry> ParseListing(const std::string& listing, kvdata::TDateTime Now);

// A name from the server that may become a local file or folder name: not
// empty, not "." or "..", without "/", "\" or control characters.
bool IsSafeServerName(const std::string& name);

} // namespace remote

} // namespace kvcomm
