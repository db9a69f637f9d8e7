#include "terminal/ui/core/terminal_buffer.h"

namespace kvui {

void removeLastChar(std::string& s)
{
    if (s.empty())
        return;
    std::size_t n = s.size() - 1;
    // Step back over continuation bytes to the lead byte of the sequence.
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    s.erase(n);
}

void TerminalBuffer::setMaxLines(std::size_t n)
{
    max_ = n == 0 ? 1 : n;
    while (lines_.size() > max_)
        lines_.pop_front();
}

void TerminalBuffer::addLine(const std::string& text)
{
    while (lines_.size() >= max_)
        lines_.pop_front();
    lines_.push_back(text);
    if (listener_.lineAdded)
        listener_.lineAdded(text);
}

void TerminalBuffer::setLastLine(const std::string& text)
{
    if (lines_.empty()) {
        addLine(text);
        return;
    }
    if (lines_.back() == text)
        return;
    lines_.back() = text;
    if (listener_.lastLineChanged)
        listener_.lastLineChanged(text);
}

void TerminalBuffer::clear()
{
    lines_.clear();
    if (listener_.cleared)
        listener_.cleared();
}

std::string TerminalBuffer::tail(std::size_t count) const
{
    const std::size_t from = lines_.size() > count ? lines_.size() - count : 0;
    std::string out;
    for (std::size_t i = from; i < lines_.size(); ++i) {
        out += lines_[i];
        out += "\r\n";
    }
    auto blankOrControl = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::size_t b = 0, e = out.size();
    while (b < e && blankOrControl(out[b]))
        ++b;
    while (e > b && blankOrControl(out[e - 1]))
        --e;
    return out.substr(b, e - b);
}

} // namespace kvui
