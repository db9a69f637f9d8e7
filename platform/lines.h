#pragma once
// Lines of outside text (files, server answers, instrument output) whatever
// their line ends: CR LF, LF, CR, LF CR, and CR CR LF (what a CR LF file
// becomes after one more text-mode transfer) each end one line, so a file
// reads the same in every form, with or without a line end after its last
// line. A UTF-8 byte order mark at the start of a text (a Windows editor saves
// one) is no part of its first line. Every reader of outside text takes its
// lines here: whole texts through forEachLine or splitLines, characters
// arriving one at a time through LineAssembler.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform {

constexpr bool isLineEndChar(char c) { return c == '\r' || c == '\n'; }

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The text without the byte order mark at its start, if it has one.
constexpr std::string_view withoutByteOrderMark(std::string_view text)
{
    return text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? text.substr(kByteOrderMark.size()) : text;
}

// The length of the line end that begins at text[at]: 3 for CR CR LF, 2 for
// CR LF or LF CR, 1 for a CR or an LF alone, 0 when text[at] is no line end
// (or `at` is past the end).
constexpr std::size_t lineEndLength(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return 0;
    const std::size_t n = text.size();
    if (text[at] == '\r') {
        if (at + 1 < n && text[at + 1] == '\n')
            return 2;
        if (at + 2 < n && text[at + 1] == '\r' && text[at + 2] == '\n')
            return 3;
        return 1;
    }
    if (text[at] == '\n')
        return at + 1 < n && text[at + 1] == '\r' ? 2 : 1;
    return 0;
}

// The text without the line ends at its end (any run of CR and LF).
constexpr std::string_view withoutLineEnd(std::string_view line)
{
    while (!line.empty() && isLineEndChar(line.back()))
        line.remove_suffix(1);
    return line;
}

// Calls f(line) for each line of `text`, without its line end, in order. A
// line end at the very end gives no empty last line; an empty text (or a
// byte order mark alone) gives no line. f returns void, or bool where false
// stops the walk.
template <typename F>
void forEachLine(std::string_view text, F&& f)
{
    text = withoutByteOrderMark(text);
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    // The next LF (end when there is none) is searched once for all the lines
    // before it, and a CR before it ends a line first: memchr reads many bytes
    // a step, which a file of tens of MB notices.
    const char* lf = nullptr;
    while (p < end) {
        if (!lf || lf < p) {
            lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (!lf)
                lf = end;
        }
        const char* const cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(lf - p)));
        const char* const e = cr ? cr : lf;
        const std::string_view line(p, static_cast<std::size_t>(e - p));
        if constexpr (std::is_same_v<std::invoke_result_t<F&, std::string_view>, bool>) {
            if (!f(line))
                return;
        } else {
            f(line);
        }
        if (e == end)
            return;
        p = e + lineEndLength(text, static_cast<std::size_t>(e - begin));
    }
}

// The first line of `text`, without its line end: a view into `text` (empty
// for an empty text).
constexpr std::string_view firstLine(std::string_view text)
{
    text = withoutByteOrderMark(text);
    std::size_t e = 0;
    while (e < text.size() && !isLineEndChar(text[e]))
        ++e;
    return text.substr(0, e);
}

// The line end that follows `line`, a view into `text` as forEachLine gives
// it (empty after the last line when the text ends without one): for readers
// that write each line back with its own line end.
inline std::string_view lineEndAfter(std::string_view text, std::string_view line)
{
    const std::size_t end = static_cast<std::size_t>(line.data() - text.data()) + line.size();
    return text.substr(end, lineEndLength(text, end));
}

// The lines of `text` as views into it (so `text` must outlive them), or as
// strings of their own.
std::vector<std::string_view> lineViews(std::string_view text);
std::vector<std::string> splitLines(std::string_view text);

// Lines from characters that arrive a few at a time (a serial link, a
// socket): a line is handed on as soon as its line end begins, and the rest of
// that line end is then taken without giving an empty line, so the lines are
// those that forEachLine gives of the whole text. The text starts at the
// first character and again after finish or reset: a byte order mark there
// goes, even when it comes split over several pieces. A line longer than the
// limit keeps its first `maxLine` characters.
class LineAssembler {
public:
    explicit LineAssembler(std::size_t maxLine = 65536) : max_(maxLine) {}

    // Takes the characters of `chunk`; calls f(line) for each line they
    // complete.
    template <typename F>
    void feed(std::string_view chunk, F&& f)
    {
        for (char c : chunk)
            take(c, f);
    }

    // The end of the input: a line without a line end, or the empty line that
    // a second lone CR ended, is handed on.
    template <typename F>
    void finish(F&& f)
    {
        takeHeldMark(f);
        if (state_ == kCrCr)
            f(std::string_view());
        else if (state_ == kNone && !line_.empty())
            f(std::string_view(line_));
        reset();
    }

    // What has come of a line that has not ended yet (the first bytes of a
    // text, while they may still be a byte order mark, are held back).
    const std::string& partial() const { return line_; }
    void reset()
    {
        line_.clear();
        state_ = kNone;
        started_ = false;
        markBytes_ = 0;
    }

private:
    enum State { kNone, kCr, kCrCr, kLf };

    // The bytes held as the beginning of a byte order mark turned out to be
    // text: they are taken as such.
    template <typename F>
    void takeHeldMark(F& f)
    {
        started_ = true;
        const std::size_t held = markBytes_;
        markBytes_ = 0;
        for (std::size_t i = 0; i < held; ++i)
            take(kByteOrderMark[i], f);
    }

    template <typename F>
    void take(char c, F& f)
    {
        if (!started_) {
            if (c == kByteOrderMark[markBytes_]) {
                if (++markBytes_ == kByteOrderMark.size()) {
                    markBytes_ = 0;
                    started_ = true;
                }
                return;
            }
            takeHeldMark(f);
        }
        switch (state_) {
        case kCr:
            if (c == '\n') {
                state_ = kNone;
                return;
            }
            if (c == '\r') {
                state_ = kCrCr;
                return;
            }
            state_ = kNone;
            break;
        case kCrCr:
            if (c == '\n') {
                state_ = kNone;
                return;
            }
            // The second CR stood alone: it ended an empty line and may begin
            // a line end of its own.
            f(std::string_view());
            state_ = kCr;
            take(c, f);
            return;
        case kLf:
            if (c == '\r') {
                state_ = kNone;
                return;
            }
            if (c == '\n') {
                f(std::string_view());
                return;
            }
            state_ = kNone;
            break;
        case kNone:
            break;
        }
        if (isLineEndChar(c)) {
            f(std::string_view(line_));
            line_.clear();
            state_ = c == '\r' ? kCr : kLf;
        } else if (line_.size() < max_) {
            line_.push_back(c);
        }
    }

    std::size_t max_;
    std::string line_;
    State state_ = kNone;
    bool started_ = false;        // a character past a byte order mark has come
    std::size_t markBytes_ = 0;  // of a byte order mark at the start, so far
};

} // namespace platform
