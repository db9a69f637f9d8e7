#pragma once
// The main window's commands to a Hayes-type (or Iridium satellite) modem on
// the instrument link: one command and its result, initialisation, hang-up,
// and closing a connection with the instrument link's own speed restored.
// The result flags (OkSeen, ErrorSeen) come from the receive loop; every wait
// runs on platform::waiter(), whose pump keeps the receive tick going.
#include <string>
#include <vector>

namespace kvui {

class MainWindowCore;

class TModemCommands {
public:
    explicit TModemCommands(MainWindowCore& core) : core_(core) {}

    // Cmd + CR on the instrument link, then waits up to 2 s for OK or an
    // error result; callers look at the flags.
    void SendModemCommand(const std::string& cmd);
    // The modem of the current type: 9600 baud when its fixed-baud option is
    // set, "AT", then every line of its init string.
    void ModemInit();
    // Ends a connection: with CTS on, the escape "+++" after the guard time
    // (CR, 0xFF, CR when it is not answered within 3 s); then "ATH0".
    void ModemHangUp();
    // The hang-up with terminal messages, and the instrument link back at its
    // own speed.
    void CloseModemConnection();

    // The call list left an interactive connection open on the instrument link.
    bool ConnectionOpen = false;

private:
    // Pumps until OkSeen or ErrorSeen is set or ms have passed; true when set.
    bool waitResult(int ms);
    void pumpFor(int ms);
    bool fixedBaud() const;
    void reopenAt(uint32_t baud);
    MainWindowCore& core_;
};

// The init string's command lines: cut at CR (a CR LF counts as one break),
// empty lines left out.
std::vector<std::string> ModemInitLines(const std::string& init);

} // namespace kvui
