#include "terminal/comm/remote/page_lines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "platform/lines.h"
#include "terminal/comm/remote/station_text.h"

using namespace kvdata;

namespace kvcomm {

namespace remote {

namespace {

// The characters of a 19-character stamp that are no digits of its numbers:
// the separators after the year, month, day, hour and minute.
constexpr std::array<std::size_t, 5> kSeparatorAt = {4, 7, 10, 13, 16};
// What the stamp's form "yyyy-mm-dd hh:nn:ss" has there.
constexpr std::array<char, 5> kUsualSeparator = {'-', '-', ' ', ':', ':'};
// The first characters of the two-digit numbers (month, day, hour, minute,
// second): a number below 10 shows there how the station pads it.
constexpr std::array<std::size_t, 5> kPadAt = {5, 8, 11, 14, 17};

// How a line writes its stamp: the separators, and the pad of each number
// below 10 ('0' or ' '; 0 where the number shows none).
struct TStampForm {
    std::array<char, 5> Separator{};
    std::array<char, 5> Pad{};
};

TStampForm stampForm(const std::string& s)
{
    TStampForm f;
    for (std::size_t k = 0; k < 5; ++k) {
        f.Separator[k] = s[kSeparatorAt[k]];
        const char c = s[kPadAt[k]];
        f.Pad[k] = c == '0' || c == ' ' ? c : 0;
    }
    return f;
}

// A markup line: nothing but whole tags and blanks. A "<" without a later ">"
// is no tag (it takes the rest of the line with it when tags are removed).
bool isMarkup(const std::string& raw)
{
    const std::size_t open = raw.rfind('<');
    return open == std::string::npos || raw.find('>', open) != std::string::npos;
}

// The votes of the lines on one point of their layout (a count of values, a
// separator, a pad). A line is judged against the votes of the others.
template <class T>
class TTally {
public:
    void Add(const T& v)
    {
        ++counts_[v];
        ++total_;
    }
    // Call once every vote is in.
    void Close()
    {
        for (const auto& [v, n] : counts_)
            top_.push_back({v, n});
        std::sort(top_.begin(), top_.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        if (top_.size() > 3)
            top_.resize(3);
    }
    // The value the other lines give clearly: at least two of them and more
    // than half; or the one other vote, when the usual form agrees with it.
    // `own` is the judged line's own vote, when it gave one.
    std::optional<T> Steady(const std::optional<T>& own, const std::optional<T>& usual) const
    {
        const int n = total_ - (own ? 1 : 0);
        if (n <= 0)
            return std::nullopt;
        auto top = top_;
        for (auto& e : top)
            if (own && e.first == *own)
                --e.second;
        std::sort(top.begin(), top.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        const auto& best = top.front();
        const int second = top.size() > 1 ? top[1].second : 0;
        if (best.second >= 2 && 2 * best.second > n && best.second > second)
            return best.first;
        if (n == 1 && best.second == 1 && usual && best.first == *usual)
            return best.first;
        return std::nullopt;
    }

private:
    std::map<T, int> counts_;
    int total_ = 0;
    std::vector<std::pair<T, int>> top_;
};

constexpr double kHour = 1.0 / 24;

} // namespace

bool IsColumnHeader(const std::string& line)
{
    return line.starts_with("#Date") && line.find(" - ") != std::string::npos;
}

std::string DataFileHeader(const std::string& fileHead)
{
    std::string header;
    platform::forEachLine(fileHead, [&](std::string_view line) {
        const std::string s = CleanLine(std::string(line));
        if (BeginsWithDigit(s))
            return false;
        if (IsColumnHeader(s))
            header = s;
        return true;
    });
    return header;
}

std::vector<std::string> StoredDataLines(const std::string& fileText)
{
    std::vector<std::string> out;
    platform::forEachLine(fileText, [&](std::string_view line) {
        std::string key;
        std::string s = CleanLine(std::string(line));
        if (BeginsWithDigit(s) && ReadLineKey(s, key))
            out.push_back(std::move(s));
    });
    return out;
}

std::vector<TPageLine> JudgePageLines(const std::vector<std::string>& lines, std::size_t body,
                                      const TPageEvidence& evidence)
{
    std::vector<TPageLine> out(lines.size());
    std::size_t first = lines.size(), last = lines.size();
    std::vector<std::size_t> data;  // the data lines whose stamps read, top down
    std::vector<std::string> headerOf(lines.size());  // the "#Date - ..." header each line stands under
    {
        int32_t header = 0;
        std::string headerText;
        bool afterHeader = false;
        for (std::size_t i = body; i < lines.size(); ++i) {
            TPageLine& l = out[i];
            l.Text = CleanLine(lines[i]);
            l.HeaderColumns = header;
            headerOf[i] = headerText;
            const bool valuesLine = afterHeader;
            afterHeader = false;
            if (l.Text.starts_with("#")) {
                l.Kind = TPageLine::Comment;
                if (IsColumnHeader(l.Text)) {
                    header = HeaderColumns(l.Text);
                    headerText = l.Text;
                    afterHeader = true;
                }
                continue;
            }
            if (l.Text.empty()) {
                l.Kind = isMarkup(lines[i]) ? TPageLine::Markup : TPageLine::Other;
            } else {
                l.Kind = BeginsWithDigit(l.Text) ? TPageLine::Data : TPageLine::Other;
            }
            if (l.Kind == TPageLine::Other && valuesLine)
                l.Damage = "it stands where the newest values stand but is no data line";
            if (l.Kind != TPageLine::Data)
                continue;
            if (first == lines.size())
                first = i;
            last = i;
            if (!ReadLineKey(l.Text, l.Key) || !ReadLineStamp(l.Text, l.Time)) {
                l.Key.clear();
                l.Damage = "its time stamp does not read";
                continue;
            }
            l.Values = CountValues(l.Text);
            data.push_back(i);
        }
    }
    // A line between the first and the last data line that is neither a data
    // line, a comment nor markup.
    for (std::size_t i = first; i < last; ++i)
        if (out[i].Kind == TPageLine::Other && out[i].Damage.empty())
            out[i].Damage = "it stands among the data lines but is no data line";

    // The layout: values and stamp forms, each against the other lines'. Where
    // they leave it open, the newest few stored lines that are not on the
    // page are asked as well, when they were stored under the header the line
    // stands under (a station whose layout changed comes with a new header).
    constexpr std::size_t kStoredVotes = 3;
    std::vector<std::string> stored;
    {
        std::set<std::string> onPage;
        for (const std::size_t i : data)
            onPage.insert(out[i].Key);
        for (auto it = evidence.StoredLines.rbegin(); it != evidence.StoredLines.rend() && stored.size() < kStoredVotes;
             ++it) {
            std::string key;
            if (ReadLineKey(*it, key) && !onPage.count(key))
                stored.push_back(*it);
        }
    }
    struct TLayoutVotes {
        TTally<int32_t> values;
        std::array<TTally<char>, 5> separators, pads;
        void Vote(int32_t count, const TStampForm& form)
        {
            values.Add(count);
            for (std::size_t k = 0; k < 5; ++k) {
                separators[k].Add(form.Separator[k]);
                if (form.Pad[k])
                    pads[k].Add(form.Pad[k]);
            }
        }
        void Close()
        {
            values.Close();
            for (std::size_t k = 0; k < 5; ++k) {
                separators[k].Close();
                pads[k].Close();
            }
        }
    };
    TLayoutVotes page, withStored;
    std::vector<TStampForm> forms(lines.size());
    for (const std::size_t i : data) {
        forms[i] = stampForm(out[i].Text);
        page.Vote(out[i].Values, forms[i]);
        withStored.Vote(out[i].Values, forms[i]);
    }
    for (const std::string& line : stored)
        withStored.Vote(CountValues(line), stampForm(line));
    page.Close();
    withStored.Close();
    for (const std::size_t i : data) {
        TPageLine& l = out[i];
        const bool askStored = !stored.empty() && headerOf[i] == evidence.StoredHeader;
        // The page's own steady value, or else the one the stored lines add.
        const auto steady = [&](const auto& pageTally, const auto& storedTally, const auto& own, const auto& usual) {
            auto v = pageTally.Steady(own, usual);
            if (!v && askStored)
                v = storedTally.Steady(own, usual);
            return v;
        };
        const std::optional<int32_t> usual = l.HeaderColumns > 0 ? std::optional<int32_t>(l.HeaderColumns) : std::nullopt;
        if (const auto v = steady(page.values, withStored.values, std::optional<int32_t>(l.Values), usual);
            v && *v != l.Values) {
            l.Damage = "it has " + std::to_string(l.Values) + " fields where the other lines have " + std::to_string(*v);
            continue;
        }
        for (std::size_t k = 0; k < 5 && l.Damage.empty(); ++k) {
            const char sep = forms[i].Separator[k];
            const auto v = steady(page.separators[k], withStored.separators[k], std::optional<char>(sep),
                                  std::optional<char>(kUsualSeparator[k]));
            const char pad = forms[i].Pad[k];
            const auto p = pad ? steady(page.pads[k], withStored.pads[k], std::optional<char>(pad), std::optional<char>('0'))
                               : std::nullopt;
            if ((v && *v != sep) || (p && *p != pad))
                l.Damage = "its time stamp is not written as the other lines write theirs";
        }
    }

    // The times: far after the station's clock, then out of order.
    std::vector<std::size_t> whole;
    for (const std::size_t i : data)
        if (out[i].Damage.empty())
            whole.push_back(i);
    if (whole.size() >= 2 || evidence.StampLead > -1e99) {
        // The station's clock is at least as far ahead of the PC's as its
        // newest line; a line counts as far after it when it lies more than
        // two hours (a summer-time change of either clock) and the station's
        // interval (the smallest step between its lines) beyond what the
        // other lines and the last read show.
        double step = evidence.Interval > 0 ? evidence.Interval : -1;
        double lead1 = -1e100, lead2 = -1e100;
        std::size_t leader = lines.size();
        for (std::size_t k = 0; k < whole.size(); ++k) {
            const double lead = out[whole[k]].Time - evidence.Now;
            if (lead > lead1) {
                lead2 = lead1;
                lead1 = lead;
                leader = whole[k];
            } else if (lead > lead2) {
                lead2 = lead;
            }
            if (k > 0) {
                const double gap = std::abs(out[whole[k - 1]].Time - out[whole[k]].Time);
                step = step < 0 ? gap : std::min(step, gap);
            }
        }
        const double margin = 2 * kHour + std::max(step, 0.0);
        for (const std::size_t i : whole) {
            const double others = std::max(i == leader ? lead2 : lead1, evidence.StampLead);
            if (others < -1e99)
                continue;  // nothing to judge it by
            if (out[i].Time - evidence.Now > std::max(others, 0.0) + margin)
                out[i].Damage = "its time lies far after the station's clock";
        }
        whole.erase(std::remove_if(whole.begin(), whole.end(), [&](std::size_t i) { return !out[i].Damage.empty(); }),
                    whole.end());
    }
    // Out of order: a line whose time breaks the order (newest first) with a
    // line beside it, where taking it away leaves its neighbours in order; the
    // oldest line where it is later than the line above it. The newest line is
    // left to the clock: one earlier than the line below it carries the key
    // nowhere (it is not stored, and nothing above it waits). A step of the
    // station's clock (a clock set back, the hour repeated when summer time
    // ends) meets the order between two runs of lines that are each in order,
    // and no line of it is taken for damaged.
    for (std::size_t k = 1; k < whole.size(); ++k) {
        const std::string& key = out[whole[k]].Key;
        const std::string& above = out[whole[k - 1]].Key;
        const bool last = k + 1 == whole.size();
        const bool broken = key > above || (!last && key < out[whole[k + 1]].Key);
        if (broken && (last || above >= out[whole[k + 1]].Key))
            out[whole[k]].Damage = "its time is out of order with the lines around it";
    }
    return out;
}

} // namespace remote

} // namespace kvcomm
