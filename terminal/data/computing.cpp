/*
 * Tracks the one progress form across nested operations: Begin saves the label and cancellability
 * it replaces, End restores them, and only the outermost End resets the form and runs a stored
 * close request. Step and Cancel report cancellation back to the work loop.
 */
#include "terminal/data/computing.h"

#include <utility>

namespace kvdata {

TComputingLogic ComputingProgress;

void TComputingLogic::SetView(TComputingView* view) { view_ = view; }

void TComputingLogic::Begin(const std::string& label, bool cancellable)
{
    const bool outermost = outer_.empty();
    // Only the outermost Begin clears cancellation, so a nested Begin keeps an earlier cancel.
    if (outermost)
        cancelled_ = false;
    outer_.push_back({label_, cancellable_});
    // A part is cancellable only while every enclosing part is: outer false, inner true gives
    // false.
    cancellable_ = cancellable && (outermost || cancellable_);
    label_ = label;
    done_ = total_ = 0;
    if (!view_)
        return;
    view_->UpdateComputing();
    if (outermost)
        view_->ShowComputing();
    view_->ProcessMessages();  // the form shows before the work starts
}

void TComputingLogic::SetLabel(const std::string& label)
{
    label_ = label;
    if (view_)
        view_->UpdateComputing();
}

bool TComputingLogic::Step(int64_t done, int64_t total)
{
    done_ = done;
    total_ = total;
    if (view_) {
        view_->UpdateComputing();
        view_->ProcessMessages();
    }
    return cancelled_;
}

void TComputingLogic::End()
{
    // An End without a matching Begin does nothing.
    if (outer_.empty())
        return;
    // The operation around this one goes on with its own label and its own
    // cancellability; a close request that waited for this part cancels it.
    label_ = outer_.back().label;
    cancellable_ = outer_.back().cancellable;
    outer_.pop_back();
    if (!outer_.empty()) {
        if (closeWindow_ && cancellable_)
            cancelled_ = true;
        if (view_)
            view_->UpdateComputing();
        return;
    }
    label_ = DefaultLabel;
    done_ = total_ = 0;
    cancellable_ = true;
    cancelled_ = false;
    if (view_) {
        view_->HideComputing();
        view_->UpdateComputing();
    }
    if (closeWindow_)
        std::exchange(closeWindow_, nullptr)();
}

void TComputingLogic::Cancel()
{
    // In an uncancellable part this returns at once, but RequestClose still keeps the closer for
    // End.
    if (outer_.empty() || !cancellable_ || cancelled_)
        return;
    cancelled_ = true;
    if (view_)
        view_->UpdateComputing();
}

bool TComputingLogic::RequestClose(std::function<void()> closeWindow)
{
    if (outer_.empty())
        return true;
    closeWindow_ = std::move(closeWindow);
    Cancel();
    return false;
}

} // namespace kvdata
