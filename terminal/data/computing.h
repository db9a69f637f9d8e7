#pragma once
// Long work started from the window (the recalculations, the folder export,
// and the file edits, merge and conversion as they arrive) runs on the
// window's thread in short steps under one progress form, "Wait", with a
// label, a progress bar and a Cancel button. At every step the window paints
// and takes its input: a click on Cancel, or a request to close the window,
// makes the work stop at its next step. The work then undoes or discards what
// it has not finished, so no half-written file stays behind. A close request
// that came during the work closes the window once the work has ended.
//
//     TComputingScope progress("Exporting");        // shows the form
//     for (std::size_t i = 0; i < n; ++i) {
//         if (progress.Step(i, n))                  // paints; true once cancelled
//             break;
//         ... one piece of the work (a file, a few thousand records) ...
//     }
//     if (progress.Cancelled())
//         ... put back what the loop changed ...
//                                                   // the form goes with the scope
//
// A step should stand for a few milliseconds of work: the window answers
// only between steps. Scopes nest; an inner one (a recalculation inside a
// longer job) shares the outer one's form and its cancellation. Without a
// form (tests, the headless program) nothing is shown and nothing cancels
// but a close request.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kvdata {

// The progress form as the work sees it (the window's TComputing form).
class TComputingView {
public:
    virtual ~TComputingView() = default;
    // Shows the form without modality over the main window; the rest of the
    // program takes no input while it is shown.
    virtual void ShowComputing() = 0;
    virtual void HideComputing() = 0;
    // Shows the label, the progress (total 0: no known end) and whether
    // Cancel can be pressed.
    virtual void UpdateComputing() = 0;
    // Lets the window paint and take input until nothing is waiting.
    virtual void ProcessMessages() = 0;
};

class TComputingLogic {
public:
    // The design text of the form's label, and its text between operations.
    static constexpr const char* DefaultLabel = "Computing sound velocity";

    // The form; nullptr for none.
    void SetView(TComputingView* view);

    // ---- the work
    // Starts an operation; the outermost shows the form. Cancellable false
    // for a part that cannot be broken off: Cancel stays disabled meanwhile,
    // and a close request waits for it.
    void Begin(const std::string& label, bool cancellable = true);
    void SetLabel(const std::string& label);
    // Reports how far the work is and lets the window paint and take input;
    // true when the work is to stop.
    bool Step(int64_t done, int64_t total);
    bool Cancelled() const { return cancelled_; }
    // Ends an operation: the one around it gets its label back; the
    // outermost hides the form, puts the design text back, and carries out a
    // close request that came meanwhile.
    void End();
    bool Running() const { return !outer_.empty(); }
    // A close request came during the work (the work then asks nothing more).
    bool CloseRequested() const { return static_cast<bool>(closeWindow_); }

    // ---- the form and the window
    // The Cancel button, or the form closed by the user.
    void Cancel();
    // The window's close request: true when it may close now. During work it
    // cancels the work, keeps `closeWindow`, which End calls, and gives false.
    bool RequestClose(std::function<void()> closeWindow);

    // What the form shows.
    const std::string& Label() const { return label_; }
    int64_t Done() const { return done_; }
    int64_t Total() const { return total_; }
    bool CanCancel() const { return cancellable_ && !cancelled_; }

private:
    struct Outer {
        std::string label;
        bool cancellable;
    };
    TComputingView* view_ = nullptr;
    std::vector<Outer> outer_;  // per running operation, what it replaced
    std::string label_ = DefaultLabel;
    int64_t done_ = 0;
    int64_t total_ = 0;
    bool cancellable_ = true;
    bool cancelled_ = false;
    std::function<void()> closeWindow_;
};

// The program's one progress form logic.
extern TComputingLogic ComputingProgress;

// One operation under the progress form: Begin when made, End when it goes.
class TComputingScope {
public:
    explicit TComputingScope(const std::string& label, bool cancellable = true)
    {
        ComputingProgress.Begin(label, cancellable);
    }
    ~TComputingScope() { ComputingProgress.End(); }
    TComputingScope(const TComputingScope&) = delete;
    TComputingScope& operator=(const TComputingScope&) = delete;

    void SetLabel(const std::string& label) { ComputingProgress.SetLabel(label); }
    bool Step(int64_t done, int64_t total) { return ComputingProgress.Step(done, total); }
    bool Cancelled() const { return ComputingProgress.Cancelled(); }
};

} // namespace kvdata
