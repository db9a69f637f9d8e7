/*
 * Keeps the update window's logic apart from Qt: it reaches the window only through the UpdateView
 * callbacks and the UiQueue, and the worker only through one reference-counted UpdateState.
 * checkNow and installUpdate do nothing while state_->worker is set; otherwise they update the
 * view and start the worker. finished() runs on the window's thread when a completion is
 * delivered, and either hands a verified download to the installer or shows the result. A shared
 * pointer to this object tells queued completions that the dialog is already gone.
 */
#include "extension/device/update_dialog.h"

#include "extension/device/update_handover.h"
#include "extension/device/update_manifest.h"
#include "extension/device/update_offer.h"
#include "kv_version.h"
#include "platform/prompt.h"

namespace vytupdate {

const char UpdateDialog::kInitialNotes[] =
    "No internet connection is made until you choose Check now.\r\n\r\nWhen the check finishes, release notes will "
    "appear here so you can decide whether to download an update.";

const char UpdateDialog::kConfirmation[] =
    "Download and install this update?\r\n\r\nMEVO OV will close after the download is verified, replace its "
    "program file MEVO_Orvane in the same folder, and restart. A backup of the previous MEVO_Orvane is kept beside "
    "it. On its first start the new version puts its components in a new folder of its own under MEVO_OV in your "
    "data folder (normally ~/.local/share); nothing else is changed.\r\n\r\nSave your work and finish instrument "
    "operations before continuing.";

std::string UpdateDialog::initialStatus()
{
    return std::string("Installed version: ") + kv::kVersion + "\r\nWould you like to check " + serverHost() +
           " for a newer version?";
}

UpdateDialog::UpdateDialog(UpdateView view, UiQueue toUi, uint32_t ownerWindow)
    : savePreference(saveStartupPreference),
      view_(std::move(view)),
      toUi_(std::move(toUi)),
      owner_(ownerWindow),
      state_(new UpdateState),
      self_(std::make_shared<UpdateDialog*>(this))
{
    // The worker's completion message: the state stays alive until the
    // window's thread has taken it, whoever else lets go meanwhile.
    state_->post = [self = self_, toUi = toUi_](unsigned message, UpdateState* state) {
        if (message != kUpdateDoneMessage)
            return;
        // Runs on the worker thread; the extra reference keeps the state alive until the queued
        // closure has run, and that closure gives it back in every case.
        state->references.fetch_add(1);
        toUi([self, state] {
            UpdateDialog* dialog = *self;
            // A completion is skipped when the dialog is gone, its state has been replaced, or the
            // worker flag is already cleared.
            if (dialog && dialog->state_ == state && state->worker)
                dialog->finished(state);
            updateRelease(state);
        });
    };
}

UpdateDialog::~UpdateDialog()
{
    *self_ = nullptr;
    updateRelease(state_);
}

bool UpdateDialog::start() { return updateStart(state_); }

void UpdateDialog::checkNow()
{
    if (state_->worker)
        return;
    // Clears the previous results; install false makes the worker run the check.
    state_->reset();
    state_->install = false;
    view_.status("Checking " + serverHost() +
                 " for software updates...\r\nYou can continue using the main program while this check runs.");
    view_.notes("");
    view_.buttons(false, false, false);
    if (!start()) {
        view_.status("Could not start the update check. Try again.");
        view_.buttons(true, false, true);
    }
}

void UpdateDialog::installUpdate()
{
    // Needs an idle worker, a newer version from the last check and a link that url() accepts as
    // .zip.
    if (state_->worker || !state_->newer || !url(state_->url, ".zip"))
        return;
    platform::Message question;
    question.text = kConfirmation;
    question.caption = "Install MEVO OV update";
    question.icon = platform::Icon::Question;
    question.buttons = platform::Buttons::YesNo;
    question.defaultAnswer = platform::Answer::No;
    if (platform::prompt().ask(question) != platform::Answer::Yes)
        return;
    state_->install = true;
    // A cleared error lets finished() tell a good download from a failed one.
    state_->error.clear();
    view_.status("Downloading and verifying the update...\r\nThe program will close only after the package has "
                 "been checked.");
    view_.buttons(false, false, false);
    if (!start()) {
        state_->install = false;
        view_.status("Could not start the download. Try again.");
        // Install is enabled again because the earlier check result still stands.
        view_.buttons(true, true, true);
    }
}

void UpdateDialog::startupClicked(bool ticked)
{
    // Only a true result from savePreference counts as saved; with none set or a failure, the box
    // goes back to the stored setting and an error message is shown.
    if (savePreference && savePreference(ticked))
        return;
    view_.startupBox(updateDisabled());
    platform::Message m;
    m.text = "Could not save the startup preference.";
    m.caption = "Update software";
    m.icon = platform::Icon::Error;
    platform::prompt().ask(m);
}

void UpdateDialog::finished(UpdateState* state)
{
    state->worker = false;
    // Only a download without an error is handed over; if the handover fails, the result is shown
    // as for a check.
    if (state->install && state->error.empty()) {
        // The installer verifies everything again and asks the program to
        // close; this window has done its part.
        if (updateHandOver(*state, owner_)) {
            view_.destroy();
            return;
        }
    }
    state->install = false;
    std::string result = std::string("Installed version: ") + kv::kVersion + "\r\n";
    if (!state->error.empty())
        result += state->error;
    else if (state->newer)
        result += "New version available: " + state->version;
    else
        result += "No newer version available. Server version: " + state->version;
    view_.status(result);
    view_.notes(state->notes);
    // After a failed download the error keeps Install off even though newer is still set.
    view_.buttons(true, state->newer && state->error.empty(), true);
}

} // namespace vytupdate
