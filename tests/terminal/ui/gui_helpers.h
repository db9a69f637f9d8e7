#pragma once
// Helpers of the window tests: acting on a modal window once it is up,
// one-shot timers that never fire, and unbinding the extension library.
#include <QApplication>
#include <QTimer>

#include <functional>

#include "terminal/ui/core/startup_behaviour.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/host_services_impl.h"

namespace guitest {

// Runs `act` once a modal window of type T is up (each call waits for its own).
template <class T>
void whenModal(std::function<void(T&)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* w = dynamic_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(*w);
        }
    });
    timer->start();
}

// The start-up behaviour's timers, never firing.
class NoTimers : public kvui::OneShotTimers {
public:
    bool start(int, std::function<void()>) override { return true; }
};

// For the end of a test that bound the extension library to a main window of
// its own. The library stays loaded, still holding that window and the
// services it was handed, which go with the test: the program's gateway is
// unbound, so the tests after it (which may not bind a library) send it no
// events; one that binds it again hands over the program's services.
inline void unbindExtension()
{
    kvui::ExtensionBinding::instance().resetForTests();
    kvui::ExtensionBinding::instance().setFolder({});
    kvui::ExtensionBinding::instance().setHost(&kvui::programHostServices());
}

} // namespace guitest
