#pragma once
// The conversion's progress window (class VYTProgress): how far the conversion
// has come, and Cancel. The work runs on a thread of its own meanwhile, so the
// program's windows keep painting.
#include <QDialog>

#include <functional>

#include "extension/import/convert.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace vyt {

class VYTProgress : public QDialog {
public:
    VYTProgress(Progress& progress, std::size_t rows, QWidget* owner);

    // Shows the counts the work has reached.
    void update();
    QLabel* text() const { return text_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    // Cancel, Escape and the close box ask the work to stop; the window goes
    // when the work has ended.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    Progress& progress_;
    std::size_t rows_;
    QLabel* text_;
    QProgressBar* bar_;
    QPushButton* cancel_;
};

// Runs `work` (the conversion of `rows` measurements) on a worker thread
// while a VYTProgress window over `owner` shows `progress`; returns when the
// work has ended and passes on what it threw (Cancelled when the user stopped
// it).
void runWithProgress(Progress& progress, std::size_t rows, QWidget* owner, const std::function<void()>& work);

} // namespace vyt
