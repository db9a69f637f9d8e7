#include "sim/sim_engine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace kvsim {

namespace {

bool startsWithNoCase(const std::string& s, const std::string& prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool evenOnes(unsigned v)
{
    return __builtin_popcount(v & 0x7f) % 2 == 0;
}

// The eighth bit a 7-bit character carries on a line with this parity.
unsigned parityBit(unsigned char c, char parity)
{
    switch (parity) {
    case 'E': return evenOnes(c) ? 0 : 1;
    case 'O': return evenOnes(c) ? 1 : 0;
    case 'M': return 1;
    default: return 0;  // S
    }
}

std::string clockText(const char* fmt)
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, fmt, &tm);
    return buf;
}

} // namespace

Engine::Engine(Script script) : script_(std::move(script)), vars_(script_.vars) {}

void Engine::begin(int64_t nowMs)
{
    paceStamp_ = nowMs;
    enterState(script_.start, nowMs);
}

std::string Engine::var(const std::string& name) const
{
    auto it = vars_.find(name);
    return it == vars_.end() ? std::string() : it->second;
}

std::vector<const Rule*> Engine::rulesNow() const
{
    std::vector<const Rule*> out;
    if (const State* s = script_.state(state_))
        for (const auto& r : s->rules)
            out.push_back(&r);
    if (const State* all = script_.state("*"))
        for (const auto& r : all->rules)
            out.push_back(&r);
    return out;
}

bool Engine::conditionHolds(const Rule& r) const
{
    return r.whenVar.empty() || var(r.whenVar) == r.whenValue;
}

void Engine::enqueue(Item item)
{
    auto pos = queue_.end();
    while (pos != queue_.begin() && std::prev(pos)->due > item.due)
        --pos;
    queue_.insert(pos, std::move(item));
}

void Engine::execute(const Item& item, int64_t nowMs)
{
    switch (item.kind) {
    case Item::Goto: enterState(item.data, nowMs); break;
    case Item::Set: vars_[item.data] = item.value; break;
    case Item::Inc: vars_[item.data] = std::to_string(std::atol(var(item.data).c_str()) + 1); break;
    case Item::Out: break;
    }
}

void Engine::run(const Rule& rule, int64_t nowMs)
{
    int64_t t = nowMs;
    for (const auto& a : rule.actions) {
        switch (a.kind) {
        case Action::Say: enqueue({t, Item::Out, expand(a.text), {}, 0}); break;
        case Action::Send: enqueue({t, Item::Out, render(a.text), {}, 0}); break;
        case Action::Wait: t += a.ms; break;
        case Action::Flush:
            queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [](const Item& i) { return i.kind == Item::Out; }),
                         queue_.end());
            break;
        case Action::Goto:
        case Action::Set:
        case Action::Inc: {
            // A value set is filled in now, while {line} and {key} are this rule's.
            Item it{t, a.kind == Action::Goto ? Item::Goto : (a.kind == Action::Set ? Item::Set : Item::Inc), a.text,
                    a.kind == Action::Set ? expand(a.value) : a.value, 0};
            if (t <= nowMs)
                execute(it, nowMs);
            else
                enqueue(std::move(it));
            break;
        }
        }
    }
}

void Engine::enterState(const std::string& name, int64_t nowMs)
{
    if (++depth_ > 50) {  // enter rules that go round in a circle
        --depth_;
        return;
    }
    state_ = name;
    lastRx_ = nowMs;
    lineBuf_.clear();
    everyNext_.clear();
    afterFired_.clear();
    for (const Rule* r : rulesNow()) {
        if (r->trigger == Trigger::Every)
            everyNext_[r] = nowMs + r->ms;
    }
    for (const Rule* r : rulesNow()) {
        if (r->trigger == Trigger::Enter && conditionHolds(*r)) {
            run(*r, nowMs);
            if (state_ != name)
                break;  // the enter rule moved on
        }
    }
    --depth_;
}

void Engine::gotoState(const std::string& name, int64_t nowMs)
{
    if (script_.state(name))
        enterState(name, nowMs);
}

void Engine::say(const std::string& text, int64_t nowMs) { enqueue({nowMs, Item::Out, text, {}, 0}); }

void Engine::hostOpened(int64_t nowMs)
{
    paused_ = false;
    for (const Rule* r : rulesNow())
        if (r->trigger == Trigger::Open && conditionHolds(*r)) {
            run(*r, nowMs);
            break;
        }
}

void Engine::hostClosed(int64_t)
{
    // What was on its way is lost with the connection.
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [](const Item& i) { return i.kind == Item::Out; }),
                 queue_.end());
    paused_ = false;
}

void Engine::receive(unsigned char byte, int64_t nowMs)
{
    received_.push_back(static_cast<char>(byte));
    if (byte == 0x13) {
        paused_ = true;
        return;
    }
    if (byte == 0x11) {
        paused_ = false;
        return;
    }
    lastRx_ = nowMs;
    afterFired_.clear();
    if (script_.echo)
        enqueue({nowMs, Item::Out, std::string(1, static_cast<char>(byte)), {}, 0});
    lastKey_ = std::string(1, static_cast<char>(byte));
    const std::string before = state_;
    for (const Rule* r : rulesNow()) {
        if (r->trigger != Trigger::Key || !conditionHolds(*r))
            continue;
        if (r->any || r->match.find(static_cast<char>(byte)) != std::string::npos) {
            run(*r, nowMs);
            break;
        }
    }
    if (state_ != before)
        return;  // the key moved the instrument on: it is not part of the next state's line
    if (byte == '\r') {
        lastLine_ = lineBuf_;
        lineBuf_.clear();
        for (const Rule* r : rulesNow()) {
            if (r->trigger != Trigger::Line || !conditionHolds(*r))
                continue;
            if (r->any || startsWithNoCase(lastLine_, r->match)) {
                run(*r, nowMs);
                break;
            }
        }
    } else if (byte == '\b') {
        if (!lineBuf_.empty())
            lineBuf_.pop_back();
    } else if (byte != '\n' && lineBuf_.size() < 1024) {
        lineBuf_.push_back(static_cast<char>(byte));
    }
}

void Engine::tick(int64_t nowMs)
{
    // State changes that were waiting for their time.
    for (std::size_t i = 0; i < queue_.size();) {
        if (queue_[i].due > nowMs)
            break;
        if (queue_[i].kind != Item::Out) {
            const Item it = queue_[i];
            queue_.erase(queue_.begin() + static_cast<long>(i));
            execute(it, nowMs);
            continue;
        }
        ++i;
    }
    const std::string before = state_;
    for (const Rule* r : rulesNow()) {
        if (state_ != before)
            break;
        if (r->trigger == Trigger::Every) {
            auto& next = everyNext_[r];
            if (next == 0)
                next = nowMs + r->ms;
            if (nowMs >= next) {
                next = std::max(next + r->ms, nowMs + 1);
                if (conditionHolds(*r))
                    run(*r, nowMs);
            }
        } else if (r->trigger == Trigger::After) {
            if (!afterFired_[r] && nowMs - lastRx_ >= r->ms && conditionHolds(*r)) {
                afterFired_[r] = true;
                run(*r, nowMs);
            }
        }
    }
}

std::string Engine::takeOutput(int64_t nowMs, std::size_t maxBytes)
{
    std::string out;
    if (paused_)
        return out;
    if (script_.pace) {
        budget_ = std::min(budget_ + static_cast<double>(nowMs - paceStamp_) * script_.baud / 10000.0, 64.0);
        paceStamp_ = nowMs;
        maxBytes = std::min<std::size_t>(maxBytes, static_cast<std::size_t>(budget_));
    }
    while (!queue_.empty() && queue_.front().due <= nowMs && out.size() < maxBytes) {
        Item& f = queue_.front();
        if (f.kind != Item::Out) {
            const Item it = f;
            queue_.pop_front();
            execute(it, nowMs);
            continue;
        }
        const std::size_t n = std::min(maxBytes - out.size(), f.data.size() - f.offset);
        out.append(f.data, f.offset, n);
        f.offset += n;
        if (f.offset >= f.data.size())
            queue_.pop_front();
    }
    if (script_.pace)
        budget_ -= static_cast<double>(out.size());
    return out;
}

int64_t Engine::nextWakeMs(int64_t nowMs) const
{
    int64_t next = nowMs + 500;
    if (!queue_.empty() && !(paused_ && queue_.front().kind == Item::Out))
        next = std::min(next, script_.pace ? nowMs + 2 : queue_.front().due);
    for (const auto& [r, t] : everyNext_)
        next = std::min(next, t);
    for (const Rule* r : rulesNow())
        if (r->trigger == Trigger::After) {
            auto f = afterFired_.find(r);
            if (f == afterFired_.end() || !f->second)
                next = std::min(next, lastRx_ + r->ms);
        }
    return std::max(next, nowMs);
}

std::string Engine::expand(const std::string& text, long index) const
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
            out += '{';
            ++i;
            continue;
        }
        if (c != '{') {
            out += c;
            continue;
        }
        const std::size_t close = text.find('}', i);
        if (close == std::string::npos) {
            out += text.substr(i);
            break;
        }
        const std::string field = text.substr(i + 1, close - i - 1);
        std::string name = field, fmt;
        const auto colon = field.find(':');
        if (colon != std::string::npos) {
            name = field.substr(0, colon);
            fmt = field.substr(colon + 1);
        }
        // name[*k][+c|-c]
        double mul = 1, add = 0;
        bool arithmetic = false;
        std::size_t op = name.find_first_of("*+-", 1);
        std::string base = name.substr(0, op);
        while (op != std::string::npos) {
            const char o = name[op];
            std::size_t nextOp = name.find_first_of("*+-", op + 1);
            const double v = std::atof(name.substr(op + 1, nextOp - op - 1).c_str());
            if (o == '*')
                mul *= v;
            else
                add += (o == '+' ? v : -v);
            arithmetic = true;
            op = nextOp;
        }
        std::string value;
        bool known = true;
        if (base == "i")
            value = std::to_string(index);
        else if (base == "line")
            value = lastLine_;
        else if (base == "key")
            value = lastKey_;
        else if (base == "date")
            value = clockText("%y-%m-%d");
        else if (base == "time")
            value = clockText("%H:%M:%S");
        else if (vars_.count(base))
            value = vars_.at(base);
        else
            known = false;
        if (!known) {
            out += text.substr(i, close - i + 1);
            i = close;
            continue;
        }
        if (arithmetic || !fmt.empty()) {
            const double v = std::atof(value.c_str()) * mul + add;
            char buf[64];
            if (fmt.empty())
                fmt = arithmetic ? "%g" : "%s";
            const char conv = fmt.back();
            if (conv == 'd' || conv == 'x' || conv == 'X' || conv == 'u')
                std::snprintf(buf, sizeof buf, fmt.c_str(), static_cast<long>(std::llround(v)));
            else if (conv == 'f' || conv == 'e' || conv == 'g' || conv == 'E' || conv == 'G')
                std::snprintf(buf, sizeof buf, fmt.c_str(), v);
            else
                std::snprintf(buf, sizeof buf, fmt.c_str(), value.c_str());
            value = buf;
        }
        out += value;
        i = close;
    }
    return out;
}

std::string Engine::render(const std::string& textName) const
{
    std::string out;
    auto it = script_.texts.find(textName);
    if (it == script_.texts.end())
        return out;
    for (const auto& l : it->second) {
        if (l.repeat == 0) {
            out += expand(l.text);
            out += "\r\n";
            continue;
        }
        for (long i = 1; i <= l.repeat; ++i) {
            out += expand(l.text, i);
            out += "\r\n";
        }
    }
    return out;
}

// ------------------------------------------------------------ line judgement

namespace {

bool instrumentSevenBit(const Script& s) { return s.parity != 'N' || s.dataBits < 8; }

} // namespace

std::string toHost(const std::string& bytes, const Script& s, const HostLine& host, unsigned& noise)
{
    if (host.baud == 0)
        return bytes;
    std::string out;
    out.reserve(bytes.size());
    if (host.baud != s.baud) {
        // Characters at the wrong speed arrive as noise; the stop bit the host
        // misses leaves the last data bit high.
        for (unsigned char c : bytes) {
            noise = noise * 1103515245u + 12345u + c;
            out.push_back(static_cast<char>(0x80 | ((noise >> 16) & 0x7f)));
        }
        return out;
    }
    const bool instr7 = instrumentSevenBit(s);
    for (unsigned char c : bytes) {
        if (instr7 && !host.sevenBit && s.parity != 'N')
            out.push_back(static_cast<char>((c & 0x7f) | (parityBit(c, s.parity) << 7)));
        else if (instr7)
            out.push_back(static_cast<char>(c & 0x7f));
        else
            out.push_back(static_cast<char>(c));
    }
    return out;
}

int fromHost(unsigned char byte, const Script& s, const HostLine& host)
{
    if (host.baud == 0)
        return byte;
    if (host.baud != s.baud)
        return -1;
    if (instrumentSevenBit(s))
        return byte & 0x7f;
    if (host.sevenBit)  // the host's parity bit lands in the instrument's eighth data bit
        return (byte & 0x7f) | (evenOnes(byte) ? 0 : 0x80);
    return byte;
}

} // namespace kvsim
