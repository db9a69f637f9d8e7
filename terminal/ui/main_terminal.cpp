#include "terminal/ui/main_terminal.h"

#include "terminal/ui/core/receive_state.h"
#include "terminal/ui/main_window.h"

namespace kvui {

namespace {
constexpr int kTerminalPage = 2;
}

int32_t MainWindowTerminal::ReceivedLines() const { return form_.core.ReceivedLines; }

void MainWindowTerminal::ResetReceivedLines() { form_.core.ReceivedLines = 0; }

int64_t MainWindowTerminal::LastLineEndMs() const { return LastLineTime; }

std::string MainWindowTerminal::Tail(int count) const { return form_.GetTerminalTail(count); }

void MainWindowTerminal::DebugLog(const std::string& text) { form_.DebugLog(text); }

void MainWindowTerminal::ShowTerminal()
{
    if (form_.Page() != kTerminalPage)
        form_.SpeedButtonInstrumentClick(form_.sbtnInstrument);
}

} // namespace kvui
