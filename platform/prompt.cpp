#include "platform/prompt.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>

#include "platform/lines.h"
#include "platform/text.h"

namespace platform {
namespace {

Answer firstButton(Buttons b)
{
    switch (b) {
    case Buttons::Ok:
    case Buttons::OkCancel: return Answer::Ok;
    case Buttons::AbortRetryIgnore: return Answer::Abort;
    case Buttons::YesNoCancel:
    case Buttons::YesNo: return Answer::Yes;
    case Buttons::RetryCancel: return Answer::Retry;
    }
    return Answer::Ok;
}

class DefaultPrompt : public Prompt {
public:
    Answer ask(const Message& m) override
    {
        return m.defaultAnswer == Answer::None ? firstButton(m.buttons) : m.defaultAnswer;
    }
    std::optional<std::string> chooseFile(const FileChoice&) override { return std::nullopt; }
    std::optional<std::string> enterText(const TextQuery&) override { return std::nullopt; }
};

DefaultPrompt g_default;
Prompt* g_prompt = nullptr;
std::unique_ptr<ScriptedPrompt> g_envPrompt;

} // namespace

Prompt& prompt() { return g_prompt ? *g_prompt : g_default; }
void setPrompt(Prompt* p) { g_prompt = p; }

void inform(const std::string& text, const std::string& caption)
{
    prompt().ask({text, caption, Icon::Information, Buttons::Ok});
}
void warn(const std::string& text, const std::string& caption)
{
    prompt().ask({text, caption, Icon::Warning, Buttons::Ok});
}
void showError(const std::string& text, const std::string& caption)
{
    prompt().ask({text, caption, Icon::Error, Buttons::Ok});
}
Answer ask(const std::string& text, Buttons buttons, Icon icon, const std::string& caption)
{
    return prompt().ask({text, caption, icon, buttons});
}
bool confirm(const std::string& text, const std::string& caption)
{
    return ask(text, Buttons::YesNo, Icon::Question, caption) == Answer::Yes;
}

std::string replaceQuestion(const std::string& name)
{
    return name + "\rThis file already exists.\rDo you want to replace it?";
}

bool askReplace(const std::string& name, bool beep)
{
    Message m;
    m.text = replaceQuestion(name);
    m.icon = Icon::Warning;
    m.buttons = Buttons::YesNo;
    m.beep = beep;
    return prompt().ask(m) == Answer::Yes;
}

Answer parseAnswer(const std::string& word)
{
    const std::string w = lowerAscii(word);
    if (w == "ok") return Answer::Ok;
    if (w == "cancel") return Answer::Cancel;
    if (w == "abort") return Answer::Abort;
    if (w == "retry") return Answer::Retry;
    if (w == "ignore") return Answer::Ignore;
    if (w == "yes" || w == "y") return Answer::Yes;
    if (w == "no" || w == "n") return Answer::No;
    return Answer::None;
}

const char* answerName(Answer a)
{
    switch (a) {
    case Answer::Ok: return "ok";
    case Answer::Cancel: return "cancel";
    case Answer::Abort: return "abort";
    case Answer::Retry: return "retry";
    case Answer::Ignore: return "ignore";
    case Answer::Yes: return "yes";
    case Answer::No: return "no";
    case Answer::None: break;
    }
    return "none";
}

ScriptedPrompt::ScriptedPrompt(std::vector<std::string> answers)
    : answers_(answers.begin(), answers.end())
{
}

ScriptedPrompt ScriptedPrompt::fromFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot read the answers file " + path);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw std::runtime_error("Cannot read the answers file " + path);
    ScriptedPrompt p;
    forEachLine(text.str(), [&](std::string_view line) { p.push(std::string(line)); });
    return p;
}

std::optional<std::string> ScriptedPrompt::next(const std::string& question)
{
    asked.push_back(question);
    if (answers_.empty()) {
        if (lenient)
            return std::nullopt;
        throw UnansweredQuestion("No scripted answer for: " + question);
    }
    std::string a = answers_.front();
    answers_.pop_front();
    return a;
}

Answer ScriptedPrompt::ask(const Message& m)
{
    messages.push_back(m);
    auto a = next(m.text);
    if (!a)
        return m.defaultAnswer == Answer::None ? firstButton(m.buttons) : m.defaultAnswer;
    Answer parsed = parseAnswer(*a);
    if (parsed == Answer::None)
        throw UnansweredQuestion("Scripted answer '" + *a + "' is not a button, for: " + m.text);
    return parsed;
}

std::optional<std::string> ScriptedPrompt::chooseFile(const FileChoice& c)
{
    auto a = next(c.title);
    if (!a || lowerAscii(*a) == "cancel")
        return std::nullopt;
    return a;
}

std::optional<std::string> ScriptedPrompt::enterText(const TextQuery& q)
{
    auto a = next(q.label.empty() ? q.caption : q.label);
    if (!a || lowerAscii(*a) == "cancel")
        return std::nullopt;
    return a;
}

bool installPromptFromEnvironment()
{
    const char* file = std::getenv("KV_PROMPT_ANSWERS");
    if (!file || !*file)
        return false;
    g_envPrompt = std::make_unique<ScriptedPrompt>(ScriptedPrompt::fromFile(file));
    setPrompt(g_envPrompt.get());
    return true;
}

} // namespace platform
