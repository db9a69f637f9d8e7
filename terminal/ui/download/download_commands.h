#pragma once
// Connects the download dialog to the main window: the Download button (and
// the hidden Log button), the receive loop's hand-over of the instrument
// link's characters, the disk-refresh guard's peers, and the services the
// read-out needs of the window (the repair dialogs, the terminal the
// instrument wake-up reads, the GPS panel, the capture file, the views).
namespace kvui {

class TForm1;

// Called once, after the start-up forms exist.
void InstallDownloadCommands(TForm1& form);

} // namespace kvui
