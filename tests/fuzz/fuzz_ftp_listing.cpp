// Fuzz target of the FTP folder listing reader (Unix "ls -l" and DOS forms).
// Input: the listing, read against a fixed "now".
// Properties: every entry has a name; a date without a time of day is a whole
// day; a Unix date without a year is no later than a day after now; and an
// entry written again as a listing line of its own reads back as the same
// entry; the listing with its lines ended by any other line end gives the
// same entries.
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/lines.h"
#include "terminal/comm/remote/ftp_listing.h"

using namespace kvdata;
using namespace kvcomm;

using remote::TFtpEntry;

namespace {

const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// 2024-05-08 12:34 as the listing's "now".
const TDateTime Now = EncodeDate(2024, 5, 8) + EncodeTime(12, 34, 0, 0);

std::string lineOf(const TFtpEntry& e)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(e.Modified, y, mo, d, h, mi, s, ms);
    char b[64];
    if (e.HasTimeOfDay) {
        std::snprintf(b, sizeof b, "%02d-%02d-%04d  %02d:%02d  %s  ", mo, d, y, h, mi,
                      e.Type == TFtpEntry::Directory ? "<DIR>" : "1234");
    } else {
        const char perm = e.Type == TFtpEntry::Directory ? 'd' : e.Type == TFtpEntry::File ? '-' : 'l';
        std::snprintf(b, sizeof b, "%crw-r--r-- 1 user group 1234 %s %d %04d ", perm, Months[mo - 1], d, y);
    }
    return b + e.Name;
}

bool sameEntries(const std::vector<TFtpEntry>& a, const std::vector<TFtpEntry>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].Name != b[i].Name || a[i].Type != b[i].Type || a[i].HasTimeOfDay != b[i].HasTimeOfDay ||
            a[i].Modified != b[i].Modified)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using kvfuzz::check;
    const std::string listing(reinterpret_cast<const char*>(data), size);
    const std::vector<TFtpEntry> entries = remote::ParseListing(listing, Now);
    for (const char* eol : {"\r\n", "\n", "\r", "\n\r", "\r\r\n"}) {
        std::string other;
        platform::forEachLine(listing, [&](std::string_view line) {
            other += line;
            other += eol;
        });
        check(sameEntries(remote::ParseListing(other, Now), entries),
              "the listing with other line ends gives the same entries");
    }
    for (const TFtpEntry& e : entries) {
        check(!e.Name.empty(), "an entry has a name");
        check(std::trunc(e.Modified) >= EncodeDate(1, 1, 1) && e.Modified < EncodeDate(9999, 12, 31) + 1,
              "an entry's date is a calendar date");
        if (!e.HasTimeOfDay)
            check(e.Modified == std::floor(e.Modified), "a date without a time of day is a whole day");
        // A name with blanks or line ends at its ends, or a DOS entry that
        // is no file or folder, has no line of the other form.
        const bool plainName = e.Name.find_first_of("\r\n") == std::string::npos && e.Name.front() != ' ' &&
                               e.Name.front() != '\t';
        if (!plainName || (e.HasTimeOfDay && e.Type == TFtpEntry::Other))
            continue;
        TFtpEntry again;
        const std::string line = lineOf(e);
        if (!remote::ParseListingLine(line, Now, again))
            kvfuzz::fail("an entry's own listing line reads", line);
        check(again.Name == e.Name && again.Type == e.Type && again.HasTimeOfDay == e.HasTimeOfDay &&
                  std::fabs(again.Modified - e.Modified) < 1e-6,
              "an entry's own listing line reads back as the entry");
    }
    // A Unix line without a year is dated within the year before now.
    for (const std::string& line : platform::splitLines(listing)) {
        TFtpEntry e;
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && !std::isdigit(static_cast<unsigned char>(line[first])) &&
            remote::ParseListingLine(line, Now, e) && e.HasTimeOfDay)
            check(e.Modified <= Now + 1 && e.Modified > Now - 367, "a date without a year is within the last year");
    }
    return 0;
}
