#pragma once
// The download dialog without its widgets: the read-out session it shows,
// what its page, labels and buttons show, its 100 ms tick (the restart limit
// and the watch on the instrument link), its buttons and when it closes.
//
// The calibration read-outs and the call list set the session's Silent and
// SaveToFile (the calibration names them CalibrationMode and AutoSave) and
// FileImport before showing the dialog, and read Saved, NoData and EndSeen
// afterwards; the dialog clears Silent as it closes.
#include <string>

#include "terminal/comm/download_session.h"

namespace kvui {

// What the widgets show.
struct TDownloadDlgView {
    kvcomm::TDownloadPage Page = kvcomm::TDownloadPage::Default;
    std::string Action;  // LabelAction
    std::string Read;    // LabelRead: the measurement number reached
    bool StopEnabled = true;
    bool CancelEnabled = true;
    bool MgraphVisible = false;
};

class TDownloadDlgLogic {
public:
    kvcomm::TDownloadSession Session;

    // The dialog appears (FormShow).
    void Shown() { Session.FormShow(); }
    // The 100 ms tick: the restart limit and the link watch; returns the
    // result the dialog closes with now, or mrNone.
    int Tick();
    // The buttons; each returns the result to close with now, or mrNone.
    int Stop();
    int Cancel();
    // The window's close box or Escape: as Cancel.
    int CloseAsked() { return Cancel(); }
    // "Start" on the typed header page of a live log: the instrument is woken
    // and set measuring. What it says meanwhile is its wake-up conversation,
    // not the log: the session takes no character until the wake has ended,
    // and the link watch rests while the wake closes and opens the link.
    int Start();
    bool Starting() const { return starting_; }
    // Breaks off a running Start (the wake gives up at its next check).
    void AbortStart();
    // "EndPos" page: OK with the typed end position, or Cancel (which saves too).
    int EndPosOk(const kvcomm::TGpsPanel& edits);
    int EndPosCancel();
    // The dialog has closed (FormClose); no character is taken any more.
    void Closed();

    // The result to close with, once the session is between lines and not
    // waking the instrument; mrNone while it must stay.
    int ResultDue() const;
    TDownloadDlgView View() const;

private:
    bool starting_ = false;
};

} // namespace kvui
