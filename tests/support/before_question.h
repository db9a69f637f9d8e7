#pragma once
// A prompt in front of the scripted one that lets a test act just before a
// given question is answered: look at the state the question is asked in,
// and remove its cause.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/prompt.h"

namespace kvtest {

// Answers with the scripted prompt and keeps every file choice it is asked;
// before a question whose text begins with `prefix` is answered, `before`
// runs (it may look at the state the question is asked in and change it).
class BeforeQuestion : public platform::Prompt {
public:
    BeforeQuestion(std::string prefix, std::function<void()> before)
        : answers_(dynamic_cast<platform::ScriptedPrompt&>(platform::prompt())), prefix_(std::move(prefix)),
          before_(std::move(before))
    {
        platform::setPrompt(this);
    }
    ~BeforeQuestion() override { platform::setPrompt(&answers_); }
    BeforeQuestion(const BeforeQuestion&) = delete;
    BeforeQuestion& operator=(const BeforeQuestion&) = delete;
    platform::Answer ask(const platform::Message& m) override
    {
        if (m.text.rfind(prefix_, 0) == 0 && before_)
            before_();
        return answers_.ask(m);
    }
    std::optional<std::string> chooseFile(const platform::FileChoice& c) override
    {
        choices.push_back(c);
        return answers_.chooseFile(c);
    }
    std::optional<std::string> enterText(const platform::TextQuery& q) override { return answers_.enterText(q); }
    platform::ScriptedPrompt& answers() { return answers_; }
    // Every file choice asked, in order.
    std::vector<platform::FileChoice> choices;

private:
    platform::ScriptedPrompt& answers_;
    std::string prefix_;
    std::function<void()> before_;
};

} // namespace kvtest
