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
    platform::Answer ask(const platform::Message& m) override;
    std::optional<std::string> chooseFile(const platform::FileChoice& c) override;
    std::optional<std::string> enterText(const platform::TextQuery& q) override;
};

// "Text Files (*.txt)|*.txt|All files(*.*)|*.*" as the name filters of a Qt
// file dialog: one entry per pair, each "description (patterns)". "*.*" means
// every file, so it becomes "*".
std::vector<std::string> qtNameFilters(const std::string& pairs);

} // namespace kvui
