/*
 * Sends commands to the modem on the instrument link through core_.InstComm and waits for a result
 * by watching the main core's OkSeen and ErrorSeen flags, sleeping in 50 ms steps on
 * platform::waiter(). Callers clear both flags before each wait, so a result from an earlier
 * command does not end a new wait. ModemInit may switch the port to 9600 baud and then sends "AT"
 * and each init line. CloseModemConnection hangs up, reopens the port at core_.InstBaud and clears
 * ConnectionOpen.
 */
#include "terminal/ui/core/modem/modem_commands.h"

#include "platform/clock.h"
#include "terminal/ui/core/main_core.h"

namespace kvui {

namespace {
// Each wait checks its flags and the clock once per sleep of this length, so a result can be
// noticed up to one step late.
constexpr int kStepMs = 50;
}

// Walks the text one character at a time and ends a line at each CR or LF. For example,
// "ATZ\r\nATE0\n\nAT&K0" gives "ATZ", "ATE0" and "AT&K0"; the blank line between the two LFs is
// dropped.
std::vector<std::string> ModemInitLines(const std::string& init)
{
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < init.size(); ++i) {
        const char c = init[i];
        if (c == '\r' || c == '\n') {
            if (!line.empty())
                lines.push_back(line);
            line.clear();
            // A CR followed directly by LF is one break: the LF is stepped over.
            if (c == '\r' && i + 1 < init.size() && init[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    // The last line needs no line end of its own.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

bool TModemCommands::waitResult(int ms)
{
    auto& w = platform::waiter();
    const int64_t end = w.nowMs() + ms;
    // The limit is fixed when the wait starts. With ms zero or negative there is no sleep, and the
    // result is the flags as they already stand.
    while (!core_.OkSeen && !core_.ErrorSeen && w.nowMs() < end)
        w.sleepMs(kStepMs);
    return core_.OkSeen || core_.ErrorSeen;
}

void TModemCommands::pumpFor(int ms)
{
    auto& w = platform::waiter();
    const int64_t end = w.nowMs() + ms;
    // Sleeps for the whole time whatever the flags show.
    while (w.nowMs() < end)
        w.sleepMs(kStepMs);
}

bool TModemCommands::fixedBaud() const
{
    // ModemType 1 uses the second modem's option; any other type uses the first modem's.
    return core_.ModemType == 1 ? core_.Settings.FixBaud2 : core_.Settings.FixBaud1;
}

void TModemCommands::reopenAt(uint32_t baud)
{
    core_.InstComm.SetBaud(baud);
    core_.InstComm.Close();
    core_.InstComm.Open();
}

void TModemCommands::SendModemCommand(const std::string& cmd)
{
    core_.InstComm.WriteText(cmd + "\r");
    // The flags are cleared after the write but before the wait. The result is not returned, and
    // callers read the flags themselves.
    core_.OkSeen = false;
    core_.ErrorSeen = false;
    waitResult(2000);
}

void TModemCommands::ModemInit()
{
    if (fixedBaud()) {
        reopenAt(9600);
        core_.AddTerminalLine("Setting comm parameters to 9600 baud");
        core_.AddTerminalLine("");
    }
    // The result of "AT" is not checked, and the init lines follow it either way.
    SendModemCommand("AT");
    const std::string& init = core_.ModemType == 1 ? core_.Settings.ModemInit2 : core_.Settings.ModemInit1;
    for (const auto& line : ModemInitLines(init))
        SendModemCommand(line);
}

void TModemCommands::ModemHangUp()
{
    if (core_.InstComm.GetCTS()) {
        pumpFor(2000);  // guard time before the escape
        core_.OkSeen = false;
        core_.ErrorSeen = false;
        core_.InstComm.WriteText("+++");
        // If the escape gets no OK or error within 3 s, CR 0xFF CR is written and 200 ms are
        // allowed before ATH0.
        if (!waitResult(3000)) {
            core_.InstComm.WriteText(std::string("\r\xFF\r", 3));
            platform::waiter().sleepMs(200);
        }
    }
    // The flags are cleared again so that the escape's OK cannot count as the answer to ATH0.
    core_.OkSeen = false;
    core_.ErrorSeen = false;
    core_.InstComm.WriteText("ATH0\r");
    waitResult(1000);
}

void TModemCommands::CloseModemConnection()
{
    core_.AddTerminalLine("Closing connection. Please wait.");
    core_.AddTerminalLine("");
    ModemHangUp();
    core_.AddTerminalLine("Connection closed.");
    core_.AddTerminalLine("");
    if (fixedBaud()) {
        core_.AddTerminalLine("Restoring instrument comm parameters");
        core_.AddTerminalLine("");
    }
    // The port is reopened at the instrument speed whether or not the fixed-baud option changed
    // it.
    reopenAt(static_cast<uint32_t>(core_.InstBaud));
    ConnectionOpen = false;
}

} // namespace kvui
