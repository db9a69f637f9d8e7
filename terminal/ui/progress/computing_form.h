#pragma once
// The progress form "Wait" of long work started from the window: the label
// of the work, a progress bar and Cancel. It is shown without modality over
// the main window, which keeps painting; while it is shown the other windows
// take no input, except a question the work asks and the request to close the
// main window (which cancels the work and closes the window after it). The
// logic is TComputingLogic (terminal/data/computing.h), reached as
// ComputingProgress; this form is its view.
#include "terminal/data/computing.h"
#include "terminal/ui/startup_form.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace kvui {

class TComputing : public TStartupForm, public kvdata::TComputingView {
public:
    explicit TComputing(QWidget* owner);
    ~TComputing() override;

    QLabel* Label1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* btnCancel = nullptr;

    // TComputingView
    void ShowComputing() override;
    void HideComputing() override;
    void UpdateComputing() override;
    void ProcessMessages() override;

protected:
    void BuildContents() override;
    // Closing the form or pressing Escape is Cancel; the form stays until the
    // work has stopped.
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* e) override;
};

// The one instance, created with the other start-up forms.
extern FormVar<TComputing> Computing;

} // namespace kvui
