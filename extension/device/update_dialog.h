#pragma once
// The software update window without its widgets: what the window shows
// (status text, release notes, which buttons are active, the start-up check
// box) as the user checks for a newer version, reads its notes and installs
// it. The check and the download run on the update worker (update_check.h);
// its completion comes back to the window's thread through `toUi`, and a
// verified download is handed over to the update installer
// (update_handover.h), after which the window goes.
//
// States: idle (Check now and Later active) -> checking (all disabled, the
// window cannot close) -> result (Check now and Later; Install update only
// for a newer version without error) -> downloading (all disabled, cannot
// close) -> the installer starts and the window goes, or the failure is shown
// as a result.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "extension/device/update_check.h"

namespace vytupdate {

struct UpdateView {
    std::function<void(const std::string&)> status;  // CR LF line breaks
    std::function<void(const std::string&)> notes;   // CR LF line breaks
    std::function<void(bool checkNow, bool install, bool later)> buttons;
    std::function<void(bool ticked)> startupBox;     // the check box shows this
    std::function<void()> destroy;                   // the installer has started: the window goes
};

// Runs a function on the window's thread (a queued call); called from the
// worker thread.
using UiQueue = std::function<void(std::function<void()>)>;

class UpdateDialog {
public:
    // `ownerWindow`: the owner's window id, the installer's last argument.
    UpdateDialog(UpdateView view, UiQueue toUi, uint32_t ownerWindow);
    ~UpdateDialog();
    UpdateDialog(const UpdateDialog&) = delete;
    UpdateDialog& operator=(const UpdateDialog&) = delete;

    // The texts at opening.
    static std::string initialStatus();
    static const char kInitialNotes[];
    static const char kConfirmation[];

    // Check now; ignored while a worker runs.
    void checkNow();
    // Install update: asks, then downloads and verifies on the worker;
    // ignored while a worker runs, without a newer version, or when the
    // package link is not one of the update server's.
    void installUpdate();
    // The start-up check box was clicked and is now `ticked`: saves the
    // setting; on failure the box shows the stored setting again and the
    // user is told.
    void startupClicked(bool ticked);
    // The window may close (no worker runs).
    bool closeAllowed() const { return !state_->worker; }

    const UpdateState& state() const { return *state_; }

    // Saves the start-up setting (saveStartupPreference; tests replace it).
    std::function<bool(bool disabled)> savePreference;

private:
    void finished(UpdateState* state);
    bool start();

    UpdateView view_;
    UiQueue toUi_;
    uint32_t owner_;
    UpdateState* state_;
    // The completion's way back: cleared when the window goes, so a worker
    // that outlives it (the window destroyed with its owner) reaches nobody.
    std::shared_ptr<UpdateDialog*> self_;
};

} // namespace vytupdate
