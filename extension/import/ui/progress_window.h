#pragma once
// The progress window of the library's long work (class VYTProgress): how far
// the work has come, and Cancel. The work runs on a thread of its own
// meanwhile, so the program's windows keep painting.
#include <QDialog>
#include <QString>

#include <functional>

#include "extension/import/progress.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace vyt {

// What the window says: its title, the line while the work runs (given the
// percentage done) and the line once Cancel was pressed.
struct ProgressTexts {
    QString title;
    std::function<QString(int percent)> running;
    QString cancelling;
};

// The conversion's texts: "Converting <rows> measurements: <n> %".
ProgressTexts conversionTexts(std::size_t rows);

class VYTProgress : public QDialog {
public:
    VYTProgress(Progress& progress, ProgressTexts texts, QWidget* owner);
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
    ProgressTexts texts_;
    QLabel* text_;
    QProgressBar* bar_;
    QPushButton* cancel_;
};

// Runs `work` on a worker thread while a VYTProgress window over `owner` shows
// `progress` with `texts`; returns when the work has ended and passes on what
// it threw (Cancelled when the user stopped it).
void runWithProgress(Progress& progress, const ProgressTexts& texts, QWidget* owner,
                     const std::function<void()>& work);
// The same for the conversion of `rows` measurements.
void runWithProgress(Progress& progress, std::size_t rows, QWidget* owner, const std::function<void()>& work);

} // namespace vyt
