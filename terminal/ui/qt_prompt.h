#pragma once
// The desktop form of the prompt interface: message boxes, file dialogs and
// text entries shown with Qt Widgets, owned by the active window.
#include <string>
#include <utility>
#include <vector>

#include "platform/prompt.h"

namespace kvui {

class QtPrompt : public platform::Prompt {
public:
    // `defaultCaption` titles the message boxes and text entries whose
    // question names no caption of its own (the program's title).
    explicit QtPrompt(std::string defaultCaption = {}) : defaultCaption_(std::move(defaultCaption)) {}

    platform::Answer ask(const platform::Message& m) override;
    std::optional<std::string> chooseFile(const platform::FileChoice& c) override;
    std::optional<std::string> enterText(const platform::TextQuery& q) override;

private:
    const std::string& caption(const std::string& asked) const { return asked.empty() ? defaultCaption_ : asked; }
    std::string defaultCaption_;
};

// "Text Files (*.txt)|*.txt|All files(*.*)|*.*" as the name filters of a Qt
// file dialog: one entry per pair, each "description (patterns)". "*.*" means
// every file, so it becomes "*".
std::vector<std::string> qtNameFilters(const std::string& pairs);

} // namespace kvui
