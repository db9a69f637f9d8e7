#pragma once
// The lines of the instrument terminal. The last line is the open line that
// received characters extend. Two forms exist, chosen once at start: the memo
// terminal keeps at most 18,000 lines, the painted terminal 2,000; the oldest
// lines go first. Text is UTF-8; received bytes arrive as Windows-1252.
#include <cstddef>
#include <deque>
#include <functional>
#include <string>

namespace kvui {

class TerminalBuffer {
public:
    static constexpr std::size_t kMemoLines = 18000;
    static constexpr std::size_t kPaintedLines = 2000;

    explicit TerminalBuffer(std::size_t maxLines = kPaintedLines) : max_(maxLines) {}

    std::size_t maxLines() const { return max_; }
    void setMaxLines(std::size_t n);

    // Appends a line (AddTerminalLine), dropping the oldest lines first.
    void addLine(const std::string& text);
    // The open line.
    std::string lastLine() const { return lines_.empty() ? std::string() : lines_.back(); }
    void setLastLine(const std::string& text);

    std::size_t size() const { return lines_.size(); }
    const std::string& line(std::size_t i) const { return lines_[i]; }
    const std::deque<std::string>& lines() const { return lines_; }
    void clear();

    // The last `count` lines, each followed by CR LF, the whole trimmed of
    // blanks and control characters at both ends (GetTerminalTail).
    std::string tail(std::size_t count) const;

    // Told of every change, so a view can follow.
    struct Listener {
        std::function<void(const std::string&)> lineAdded;
        std::function<void(const std::string&)> lastLineChanged;
        std::function<void()> cleared;
    };
    void setListener(Listener l) { listener_ = std::move(l); }

private:
    std::size_t max_;
    std::deque<std::string> lines_;
    Listener listener_;
};

// Removes the last character (a whole UTF-8 sequence) of `s`; nothing when empty.
void removeLastChar(std::string& s);

} // namespace kvui
