#include "extension/device/settings_pause.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "platform/clock.h"

namespace vytsettings {

namespace {

// Notes a quit request to the application while it is installed; the request
// is left for the application to act on.
class QuitWatch : public QObject {
public:
    QuitWatch()
    {
        if (app())
            app()->installEventFilter(this);
    }
    ~QuitWatch() override
    {
        if (app())
            app()->removeEventFilter(this);
    }
    bool seen() const { return seen_; }

    // The application, when this thread is the one that runs its events.
    static QCoreApplication* app()
    {
        QCoreApplication* a = QCoreApplication::instance();
        return a && a->thread() == QThread::currentThread() ? a : nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Quit)
            seen_ = true;
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

} // namespace

unsigned settingsPause(unsigned ms)
{
    if (ms == 0)
        return 0;
    platform::Waiter& clock = platform::waiter();
    const int64_t start = clock.nowMs();
    QuitWatch quit;
    for (;;) {
        if (QuitWatch::app())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (quit.seen())
            throw std::runtime_error("Application closing");
        const int64_t passed = clock.nowMs() - start;
        if (passed >= static_cast<int64_t>(ms))
            return static_cast<unsigned>(passed);
        clock.sleepMs(static_cast<int>(std::min<int64_t>(10, ms - passed)));
    }
}

} // namespace vytsettings
