#pragma once
// The simulated instruments' script: what an instrument says, when, and what
// it does with each key it receives. The format is described in README.md.
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvsim {

class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Trigger { Enter, Open, Key, Line, Every, After };

struct Action {
    enum Kind { Say, Send, Goto, Set, Inc, Wait, Flush } kind = Say;
    std::string text;   // Say: the text; Send: the text block; Goto: the state; Set/Inc: the variable
    std::string value;  // Set: the value
    int ms = 0;         // Wait
};

struct Rule {
    Trigger trigger = Trigger::Key;
    std::string match;      // Key: the characters that match; Line: the line's beginning
    bool any = false;       // key any / line any
    int ms = 0;             // Every, After
    std::string whenVar;    // condition "when var=value" (empty: always)
    std::string whenValue;
    std::vector<Action> actions;
    int sourceLine = 0;
};

struct State {
    std::string name;
    std::vector<Rule> rules;
};

// One line of a text block: literal text, or a generator "repeat N <template>".
struct TextLine {
    std::string text;
    int repeat = 0;  // 0: literal
};

struct Script {
    std::string instrument = "instrument";
    int baud = 9600;
    int dataBits = 8;
    char parity = 'N';   // N E O M S
    int stopBits = 1;
    bool echo = false;
    bool pace = false;   // send no faster than the line's speed
    std::string start;
    std::map<std::string, std::string> vars;
    std::vector<State> states;   // "*" holds the rules of every state
    std::map<std::string, std::vector<TextLine>> texts;

    const State* state(const std::string& name) const;
};

// Parses a script; `origin` names it in error messages ("file:line: ...").
Script parseScript(const std::string& source, const std::string& origin = "script");
Script loadScript(const std::string& path);
// The script with another "serial" line (speed and framing, as "4800 7E1").
Script withSerial(const Script& script, const std::string& serial);

// "\r\n" style escapes of a quoted text, and back (for the control channel).
std::string unescape(const std::string& s);
std::string escape(const std::string& bytes);

} // namespace kvsim
