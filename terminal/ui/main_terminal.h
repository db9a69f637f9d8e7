#pragma once
// The main window's terminal as the instrument dialogues read it: its
// received-line counter, the time of the last line end, its tail, the debug
// log and the switch to the terminal page.
#include "terminal/comm/wake_to_menu.h"

namespace kvui {

class TForm1;

class MainWindowTerminal : public kvcomm::InstrumentTerminal {
public:
    explicit MainWindowTerminal(TForm1& form) : form_(form) {}

    int32_t ReceivedLines() const override;
    void ResetReceivedLines() override;
    int64_t LastLineEndMs() const override;
    std::string Tail(int count) const override;
    void DebugLog(const std::string& text) override;
    void ShowTerminal() override;

private:
    TForm1& form_;
};

} // namespace kvui
