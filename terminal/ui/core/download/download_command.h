#pragma once
// The main window's Download button (and the hidden Log button) without
// widgets: the disk-refresh guard before and after, the dialog shown
// modally, then ESC to the instrument after a cancel, or the new set's first
// series selected and the views refreshed.
#include <functional>

namespace kvcomm {
class TQrObjComm;
class TDownloadSession;
}

namespace kvui {

struct TDownloadCommandPeers {
    kvcomm::TQrObjComm* InstComm = nullptr;
    kvcomm::TDownloadSession* Session = nullptr;
    // Before the dialog: whether this is a communication-unit download (the
    // session's DownloadLx350 with the terminal's last lines); false ends
    // the click (a channel file could not be created).
    std::function<bool()> DownloadLx350;
    // Shows the download dialog modally; its result (mrOK, mrCancel).
    std::function<int()> ShowDialog;
    // An open multigraph window is cleared and closed (before the read-out).
    std::function<void()> CloseMultigraph;
    // The main window's SeriesLoaded and RefreshViews (lists, tables, graphs).
    std::function<void()> SeriesLoaded;
    std::function<void()> RefreshViews;
};

// Runs after the extension library let the click through (event 41 answered
// 0). logButton: the hidden "&Log" button (Tag 1). Returns the dialog's
// result, or mrNone when the guard ended the click before it.
int RunDownloadCommand(const TDownloadCommandPeers& peers, bool logButton);

} // namespace kvui
