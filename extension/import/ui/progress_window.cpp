/*
 * Shows how far long work has come while that work runs on a worker thread. A VYTProgress dialog
 * reads the atomic total, done and cancel fields of a shared Progress; Cancel, Escape and the
 * close box only set cancel. runWithProgress starts the thread, runs a nested event loop that
 * refreshes the dialog every 50 ms until the worker flags that it has ended, then joins the thread
 * and passes on any exception it caught.
 */
#include "extension/import/ui/progress_window.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <utility>

#include "extension/import/ui/window_helpers.h"

namespace vyt {

ProgressTexts conversionTexts(std::size_t rows)
{
    // The count is formatted with the user's locale, so its digit grouping follows the locale.
    const QString count = QLocale().toString(static_cast<qulonglong>(rows));
    return {QStringLiteral("MEVO OV - Convert"),
            [count](int percent) { return QStringLiteral("Converting %1 measurements: %2 %").arg(count).arg(percent); },
            QStringLiteral("Cancelling the conversion...")};
}

VYTProgress::VYTProgress(Progress& progress, std::size_t rows, QWidget* owner)
    : VYTProgress(progress, conversionTexts(rows), owner)
{
}

VYTProgress::VYTProgress(Progress& progress, ProgressTexts texts, QWidget* owner)
    : QDialog(owner), progress_(progress), texts_(std::move(texts))
{
    setObjectName(QStringLiteral("VYTProgress"));
    setWindowTitle(texts_.title);
    setModal(true);
    setFixedSize(420, 118);
    text_ = static_cast<QLabel*>(control(this, u"STATIC", u"", 0, 18, 14, 384, 22, 300));
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("vyt301"));
    bar_->setGeometry(18, 42, 384, 22);
    // Tenths of a percent: done 1 of total 3 gives a bar value of 333 while the text says 33 %.
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    cancel_ = static_cast<QPushButton*>(control(this, u"BUTTON", u"Cancel", wsTabStop, 310, 76, 92, 28, 2));
    // reject() is overridden, so Cancel keeps the dialog open and only asks the work to stop.
    QObject::connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    update();
}

void VYTProgress::update()
{
    const std::size_t total = progress_.total.load();
    // Clamping keeps the percentage at 100 or below, and a total of 0 shows 0 % instead of
    // dividing by zero.
    const std::size_t done = std::min(progress_.done.load(), total);
    // The cancel flag is never cleared here, so once it is set the text stays on the cancelling
    // line and Cancel stays disabled.
    if (progress_.cancel.load()) {
        text_->setText(texts_.cancelling);
        cancel_->setEnabled(false);
    } else {
        const int percent = total ? static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(total)) : 0;
        text_->setText(texts_.running(percent));
    }
    bar_->setValue(total ? static_cast<int>(1000.0 * static_cast<double>(done) / static_cast<double>(total)) : 0);
}

void VYTProgress::reject()
{
    // QDialog::reject is not called, so the dialog neither hides nor ends itself; runWithProgress
    // hides it once the work has ended.
    progress_.cancel.store(true);
    update();
}

void VYTProgress::closeEvent(QCloseEvent* event)
{
    event->ignore();
    reject();
}

void runWithProgress(Progress& progress, std::size_t rows, QWidget* owner, const std::function<void()>& work)
{
    runWithProgress(progress, conversionTexts(rows), owner, work);
}

void runWithProgress(Progress& progress, const ProgressTexts& texts, QWidget* owner,
                     const std::function<void()>& work)
{
    // The worker writes failure before it sets ended, and failure is read only after join, so the
    // exception passes between the threads in order.
    std::atomic<bool> ended{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        ended.store(true);
    });
    // Whatever happens here, the work is stopped and waited for.
    struct Join {
        std::thread& worker;
        Progress& progress;
        ~Join()
        {
            if (worker.joinable()) {
                progress.cancel.store(true);
                worker.join();
            }
        }
    } join{worker, progress};

    {
        // The dialog lives only in this block, so it is destroyed before the join and the rethrow.
        VYTProgress window(progress, texts, owner);
        window.show();
        QEventLoop loop;
        QTimer poll;
        // The loop quits only here, from the timer, so it ends within about 50 ms after the worker
        // has set ended.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (ended.load())
                loop.quit();
            else
                window.update();
        });
        poll.start(50);
        loop.exec();
        window.hide();
    }
    // The loop also ends when the program is closing: the work is stopped then.
    if (!ended.load())
        progress.cancel.store(true);
    // Waits without handling events; the dialog is already hidden by now.
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace vyt
