#pragma once
// The one way the system asks the user something or tells them something.
// Dialog code never calls a message box directly: it calls prompt(). The
// terminal program installs a Qt implementation; tests and scripted runs
// install ScriptedPrompt, which answers from a list and records every question.
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// Button sets and answers keep the numeric values of the classic message-box
// ids, because some callers store or compare them.
enum class Buttons { Ok = 0, OkCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5 };
enum class Answer { None = 0, Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };
enum class Icon { None, Information, Warning, Error, Question };

struct Message {
    std::string text;
    std::string caption;
    Icon icon = Icon::Information;
    Buttons buttons = Buttons::Ok;
    Answer defaultAnswer = Answer::None;  // None: the first button
    bool beep = false;                    // sound the warning beep first
    int autoCloseMs = 0;                  // above 0: a notice that closes itself after this time
};

// A file or folder choice. `filter` uses the "Text|*.txt|All|*.*" pairs form.
struct FileChoice {
    enum class Kind { Open, Save, Folder } kind = Kind::Open;
    std::string title;
    std::string filter;
    int filterIndex = 1;
    std::string defaultExt;
    std::string initialDir;
    std::string fileName;
};

// One text entry ("input query").
struct TextQuery {
    std::string caption;
    std::string label;
    std::string value;
};

class Prompt {
public:
    virtual ~Prompt() = default;
    virtual Answer ask(const Message& m) = 0;
    // nullopt when the user cancelled.
    virtual std::optional<std::string> chooseFile(const FileChoice& c) = 0;
    virtual std::optional<std::string> enterText(const TextQuery& q) = 0;
};

// The installed prompt. Without one installed, a prompt that answers every
// question with its default and every choice with "cancelled" is used.
Prompt& prompt();
void setPrompt(Prompt* p);  // nullptr restores the default

// Convenience forms.
void inform(const std::string& text, const std::string& caption = {});
void warn(const std::string& text, const std::string& caption = {});
void showError(const std::string& text, const std::string& caption = {});
Answer ask(const std::string& text, Buttons buttons, Icon icon = Icon::Question,
           const std::string& caption = {});
bool confirm(const std::string& text, const std::string& caption = {});  // Yes/No, true on Yes

// The question before a file is written over: the name as shown, then
// "This file already exists." and "Do you want to replace it?", each on a
// line of its own.
std::string replaceQuestion(const std::string& name);
// Asks it with a warning icon and Yes/No (Yes the default), after the warning
// beep unless `beep` is false; true on Yes.
bool askReplace(const std::string& name, bool beep = true);

// Thrown by ScriptedPrompt when a question comes that the script has no answer
// for: a scripted run must not guess.
class UnansweredQuestion : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Answers from a script. Each entry answers one question in order:
//   a message:      "ok", "cancel", "yes", "no", "abort", "retry", "ignore"
//   a file choice:  the path, or "cancel"
//   a text entry:   the text (or "cancel")
// Everything asked is recorded in `asked` (the text, or the title of a choice).
class ScriptedPrompt : public Prompt {
public:
    ScriptedPrompt() = default;
    explicit ScriptedPrompt(std::vector<std::string> answers);

    // One answer per line, whatever the line ends (platform/lines.h); blank
    // lines are answers too (an empty text).
    static ScriptedPrompt fromFile(const std::string& path);

    void push(const std::string& answer) { answers_.push_back(answer); }
    void clear() { answers_.clear(); asked.clear(); }
    std::size_t remaining() const { return answers_.size(); }

    // When set, a question without a scripted answer gets its default
    // (messages) or "cancelled" (choices) instead of throwing.
    bool lenient = false;

    Answer ask(const Message& m) override;
    std::optional<std::string> chooseFile(const FileChoice& c) override;
    std::optional<std::string> enterText(const TextQuery& q) override;

    std::vector<std::string> asked;
    std::vector<Message> messages;

private:
    std::optional<std::string> next(const std::string& question);
    std::deque<std::string> answers_;
};

// Installs a ScriptedPrompt read from the file named by KV_PROMPT_ANSWERS, when
// that variable is set; returns true when it did. Used by scripted, headless runs.
bool installPromptFromEnvironment();

Answer parseAnswer(const std::string& word);
const char* answerName(Answer a);

} // namespace platform
