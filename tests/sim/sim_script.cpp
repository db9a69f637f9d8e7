#include "sim/sim_script.h"

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

namespace kvsim {

namespace {

struct Token {
    std::string text;
    bool quoted = false;
};

[[noreturn]] void fail(const std::string& origin, int line, const std::string& msg)
{
    throw ScriptError(origin + ":" + std::to_string(line) + ": " + msg);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::vector<Token> tokenize(const std::string& line, const std::string& origin, int lineNo)
{
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#')
            break;
        if (c == '"') {
            std::string raw;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    raw += line[i];
                    raw += line[i + 1];
                    i += 2;
                    continue;
                }
                if (line[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                raw += line[i++];
            }
            if (!closed)
                fail(origin, lineNo, "text without its closing quote");
            out.push_back({unescape(raw), true});
            continue;
        }
        std::string word;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#')
            word += line[i++];
        out.push_back({word, false});
    }
    return out;
}

int toInt(const Token& t, const std::string& origin, int lineNo, const char* what)
{
    if (t.quoted || t.text.empty())
        fail(origin, lineNo, std::string("expected ") + what);
    for (char c : t.text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            fail(origin, lineNo, std::string("expected ") + what + ", found '" + t.text + "'");
    return std::stoi(t.text);
}

bool isName(const std::string& s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'))
            return false;
    return true;
}

} // namespace

std::string unescape(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        const char e = s[++i];
        switch (e) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'e': out += '\x1b'; break;
        case '0': out += '\0'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'x':
            if (i + 2 < s.size() + 0 && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
                out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
                i += 2;
            } else {
                out += "\\x";
            }
            break;
        default: out += '\\'; out += e; break;
        }
    }
    return out;
}

std::string escape(const std::string& bytes)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c < 0x20 || c >= 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else
            out += static_cast<char>(c);
    }
    return out;
}

const State* Script::state(const std::string& name) const
{
    for (const auto& s : states)
        if (s.name == name)
            return &s;
    return nullptr;
}

Script parseScript(const std::string& source, const std::string& origin)
{
    Script sc;
    std::istringstream in(source);
    std::string line;
    int lineNo = 0;
    State* current = nullptr;
    struct Ref {
        std::string name;
        int line;
        bool text;
    };
    std::vector<Ref> refs;

    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        auto tok = tokenize(line, origin, lineNo);
        if (tok.empty())
            continue;
        const std::string& kw = tok[0].text;
        if (tok[0].quoted)
            fail(origin, lineNo, "a line begins with a keyword, not a text");

        if (kw == "text") {
            if (tok.size() != 2 || !isName(tok[1].text))
                fail(origin, lineNo, "text needs a name: text <name>");
            const std::string name = tok[1].text;
            if (sc.texts.count(name))
                fail(origin, lineNo, "text '" + name + "' is defined twice");
            auto& block = sc.texts[name];
            bool ended = false;
            const int startLine = lineNo;
            while (std::getline(in, line)) {
                ++lineNo;
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                std::string trimmed = line;
                trimmed.erase(0, trimmed.find_first_not_of(" \t"));
                while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t'))
                    trimmed.pop_back();
                if (trimmed == "end") {
                    ended = true;
                    break;
                }
                if (line.rfind("repeat ", 0) == 0) {
                    auto rt = tokenize(line, origin, lineNo);
                    if (rt.size() != 3 || !rt[2].quoted)
                        fail(origin, lineNo, "repeat needs a count and a quoted line: repeat <n> \"<line>\"");
                    block.push_back({rt[2].text, toInt(rt[1], origin, lineNo, "a count")});
                    continue;
                }
                block.push_back({line, 0});
            }
            if (!ended)
                fail(origin, startLine, "text '" + name + "' has no end line");
            current = nullptr;
            continue;
        }
        if (kw == "instrument") {
            if (tok.size() != 2)
                fail(origin, lineNo, "instrument \"<name>\"");
            sc.instrument = tok[1].text;
            continue;
        }
        if (kw == "serial") {
            if (tok.size() != 3)
                fail(origin, lineNo, "serial <speed> <framing>, for example serial 9600 7E1");
            sc.baud = toInt(tok[1], origin, lineNo, "a speed");
            const std::string& f = tok[2].text;
            if (f.size() != 3 || f[0] < '5' || f[0] > '8' || std::string("NEOMS").find(static_cast<char>(std::toupper(
                                                                  static_cast<unsigned char>(f[1])))) == std::string::npos ||
                (f[2] != '1' && f[2] != '2'))
                fail(origin, lineNo, "framing like 8N1 or 7E1 expected, found '" + f + "'");
            sc.dataBits = f[0] - '0';
            sc.parity = static_cast<char>(std::toupper(static_cast<unsigned char>(f[1])));
            sc.stopBits = f[2] - '0';
            continue;
        }
        if (kw == "echo" || kw == "pace") {
            if (tok.size() != 2 || (tok[1].text != "on" && tok[1].text != "off"))
                fail(origin, lineNo, kw + " on|off");
            (kw == "echo" ? sc.echo : sc.pace) = tok[1].text == "on";
            continue;
        }
        if (kw == "start") {
            if (tok.size() != 2)
                fail(origin, lineNo, "start <state>");
            sc.start = tok[1].text;
            refs.push_back({sc.start, lineNo, false});
            continue;
        }
        if (kw == "var") {
            if (tok.size() != 3 || !isName(tok[1].text))
                fail(origin, lineNo, "var <name> <value>");
            sc.vars[tok[1].text] = tok[2].text;
            continue;
        }
        if (kw == "state") {
            if (tok.size() != 2 || (!isName(tok[1].text) && tok[1].text != "*"))
                fail(origin, lineNo, "state <name>");
            if (sc.state(tok[1].text))
                fail(origin, lineNo, "state '" + tok[1].text + "' is defined twice");
            sc.states.push_back(State{tok[1].text, {}});
            current = &sc.states.back();
            continue;
        }

        // A rule of the current state.
        if (!current)
            fail(origin, lineNo, "'" + kw + "' outside a state (rules belong to a state)");
        Rule r;
        r.sourceLine = lineNo;
        std::size_t i = 1;
        if (kw == "enter")
            r.trigger = Trigger::Enter;
        else if (kw == "open")
            r.trigger = Trigger::Open;
        else if (kw == "key" || kw == "line") {
            r.trigger = kw == "key" ? Trigger::Key : Trigger::Line;
            if (i >= tok.size())
                fail(origin, lineNo, kw + " needs \"<text>\" or any");
            if (!tok[i].quoted && tok[i].text == "any")
                r.any = true;
            else if (tok[i].quoted && !tok[i].text.empty())
                r.match = tok[i].text;
            else
                fail(origin, lineNo, kw + " needs \"<text>\" or any");
            ++i;
        } else if (kw == "every" || kw == "after") {
            r.trigger = kw == "every" ? Trigger::Every : Trigger::After;
            if (i >= tok.size())
                fail(origin, lineNo, kw + " <milliseconds>");
            r.ms = toInt(tok[i++], origin, lineNo, "milliseconds");
            if (r.ms <= 0)
                fail(origin, lineNo, kw + " needs a positive time");
        } else {
            fail(origin, lineNo, "unknown trigger '" + kw + "'");
        }
        if (i < tok.size() && !tok[i].quoted && tok[i].text == "when") {
            if (i + 1 >= tok.size())
                fail(origin, lineNo, "when <var>=<value>");
            const std::string& cond = tok[i + 1].text;
            const auto eq = cond.find('=');
            if (eq == std::string::npos || eq == 0)
                fail(origin, lineNo, "when <var>=<value>");
            r.whenVar = cond.substr(0, eq);
            r.whenValue = cond.substr(eq + 1);
            i += 2;
        }
        while (i < tok.size()) {
            const Token& a = tok[i++];
            if (a.quoted)
                fail(origin, lineNo, "a text without an action before it (say \"...\")");
            Action act;
            auto arg = [&](const char* what) -> const Token& {
                if (i >= tok.size())
                    fail(origin, lineNo, a.text + " needs " + what);
                return tok[i++];
            };
            if (a.text == "say") {
                act.kind = Action::Say;
                const Token& t = arg("a quoted text");
                if (!t.quoted)
                    fail(origin, lineNo, "say needs a quoted text");
                act.text = t.text;
            } else if (a.text == "send") {
                act.kind = Action::Send;
                act.text = arg("a text name").text;
                refs.push_back({act.text, lineNo, true});
            } else if (a.text == "goto") {
                act.kind = Action::Goto;
                act.text = arg("a state").text;
                refs.push_back({act.text, lineNo, false});
            } else if (a.text == "set") {
                act.kind = Action::Set;
                act.text = arg("a variable").text;
                act.value = arg("a value").text;
            } else if (a.text == "inc") {
                act.kind = Action::Inc;
                act.text = arg("a variable").text;
            } else if (a.text == "wait") {
                act.kind = Action::Wait;
                act.ms = toInt(arg("milliseconds"), origin, lineNo, "milliseconds");
            } else if (a.text == "flush") {
                act.kind = Action::Flush;
            } else {
                fail(origin, lineNo, "unknown action '" + a.text + "'");
            }
            r.actions.push_back(std::move(act));
        }
        current->rules.push_back(std::move(r));
    }

    for (const auto& ref : refs) {
        if (ref.text ? !sc.texts.count(ref.name) : (!sc.state(ref.name) || ref.name == "*"))
            fail(origin, ref.line, std::string(ref.text ? "no text named '" : "no state named '") + ref.name + "'");
    }
    if (sc.start.empty()) {
        for (const auto& s : sc.states)
            if (s.name != "*") {
                sc.start = s.name;
                break;
            }
    }
    if (sc.start.empty())
        throw ScriptError(origin + ": the script has no state");
    return sc;
}

Script loadScript(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ScriptError(path + ": cannot be read");
    std::ostringstream ss;
    ss << in.rdbuf();
    return parseScript(ss.str(), path);
}

} // namespace kvsim

namespace kvsim {

Script withSerial(const Script& script, const std::string& line)
{
    const Script l = parseScript("serial " + line + "\nstate any\n", "--serial");
    Script s = script;
    s.baud = l.baud;
    s.dataBits = l.dataBits;
    s.parity = l.parity;
    s.stopBits = l.stopBits;
    return s;
}

} // namespace kvsim
