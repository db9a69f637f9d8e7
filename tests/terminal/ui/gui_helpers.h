#pragma once
// Helpers of the window tests: acting on a modal window once it is up, and
// one-shot timers that never fire.
#include <QApplication>
#include <QTimer>

#include <functional>

#include "terminal/ui/core/startup_behaviour.h"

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

} // namespace guitest
