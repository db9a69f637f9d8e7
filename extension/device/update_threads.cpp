#include "extension/device/update_threads.h"

#include <QCoreApplication>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/trace.h"

namespace vytupdate {
namespace {

class UpdateThreads {
public:
    ~UpdateThreads() { stop(); }

    bool start(std::function<void()> work)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        watchQuit();
        joinEnded();
        auto ended = std::make_shared<std::atomic<bool>>(false);
        try {
            threads_.push_back({std::thread([work = std::move(work), ended] {
                                    work();
                                    ended->store(true);
                                }),
                                ended});
        } catch (const std::system_error& e) {
            platform::trace(std::string("update thread not started: ") + e.what());
            return false;
        }
        return true;
    }

    void stop()
    {
        std::vector<Entry> running;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            running.swap(threads_);
        }
        if (running.empty())
            return;
        stopping_.store(true);
        const uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(descriptor(), &one, sizeof one);
        for (Entry& e : running)
            if (e.thread.joinable())
                e.thread.join();
        uint64_t count = 0;
        [[maybe_unused]] const auto m = ::read(descriptor(), &count, sizeof count);
        stopping_.store(false);
    }

    bool stopping() const { return stopping_.load(); }

    int descriptor()
    {
        std::call_once(eventOnce_, [this] { event_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); });
        return event_;
    }

private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };

    void joinEnded()
    {
        for (auto it = threads_.begin(); it != threads_.end();) {
            if (it->ended->load()) {
                it->thread.join();
                it = threads_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // The application's end stops the threads while the windows still exist.
    void watchQuit()
    {
        if (watching_)
            return;
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { stopUpdateThreads(); });
            watching_ = true;
        }
    }

    std::mutex mutex_;
    std::vector<Entry> threads_;
    std::atomic<bool> stopping_{false};
    std::once_flag eventOnce_;
    int event_ = -1;
    bool watching_ = false;
};

UpdateThreads& threads()
{
    static UpdateThreads t;
    return t;
}

} // namespace

bool startUpdateThread(std::function<void()> work) { return threads().start(std::move(work)); }

bool updateStopRequested() { return threads().stopping(); }

int updateStopDescriptor() { return threads().descriptor(); }

void stopUpdateThreads() { threads().stop(); }

} // namespace vytupdate
