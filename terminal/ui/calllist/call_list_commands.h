#pragma once
// Connects the dial-up read-outs to the main window: Util/"Automatic
// readouts" (the register dialog, then a run in the call list), the receive
// loop's hand-over of the instrument link's characters to a run, the modem
// commands, the download dialog as a run's silent read-out, and the answer
// to detection's question whether the call list holds the link.
namespace kvui {

class TForm1;
class TModemCommands;

// Called once, after the start-up forms exist and the download commands are
// installed.
void InstallCallListCommands(TForm1& form);

// The main window's modem commands (present once installed).
TModemCommands* ModemCommands();

} // namespace kvui
