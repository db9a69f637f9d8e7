#pragma once
// Helpers of the window tests: acting on a modal window once it is up,
// pasting into an edit, counting the requests of windows to come to the front,
// typing a name into a file dialog, one-shot timers that never fire, the extension library's start-up offer of
// its update window switched off, and unbinding the library.
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QPointer>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include "support/wait.h"

#include "extension/settings_keys.h"
#include "platform/settings.h"
#include "terminal/ui/core/startup_behaviour.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/host_services_impl.h"

namespace guitest {

// Runs `act` once a modal window of type T is up (each call waits for its own,
// within the test that made it).
// A window that `act` meant to close but that is still up and modal a whole
// patience later is a failure, and is closed, so the test ends instead of
// hanging in the window's own loop.
template <class T>
void whenModal(std::function<void(T&)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    // A wait belongs to its test: one whose window never came ends with it
    // and never acts on a later test's window.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QObject::connect(timer, &QTimer::timeout, [timer, act, test] {
        if (::testing::UnitTest::GetInstance()->current_test_info() != test) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        if (auto* w = dynamic_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(*w);
            QPointer<QWidget> left(w);
            QTimer::singleShot(kvtest::kPatienceMs, [left] {
                if (!left || !left->isVisible() || QApplication::activeModalWidget() != left)
                    return;
                ADD_FAILURE() << "the modal window \"" << left->windowTitle().toStdString()
                              << "\" was still up a whole patience after the test acted on it";
                if (auto* d = qobject_cast<QDialog*>(left.data()))
                    d->reject();
                else
                    left->close();
            });
        }
    });
    timer->start();
}

// Answers a file dialog with `file` as a user does: goes to its folder, clicks
// into the name field, selects the field's text and types the name over it.
// (Setting the name with selectFile() is no way to answer a dialog that is
// up: Qt leaves the field as it is while the field has the focus, which it may
// or may not have yet. Nor is typing a whole path: as it is typed, the dialog
// selects each folder the path passes through, and takes the first of them.)
// False where the dialog has no name field or the field did not take the name.
inline bool typeFileName(QFileDialog& d, const QString& file)
{
    auto* field = d.findChild<QLineEdit*>("fileNameEdit");
    if (!field)
        return false;
    const QFileInfo info(file);
    d.setDirectory(info.absolutePath());
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, info.fileName());
    return field->text() == info.fileName();
}

// Counts the requests of the windows `which` picks to come to the front:
// raise() tells a window at once, whatever the window system does with it
// later.
class RaiseCount : public QObject {
public:
    explicit RaiseCount(std::function<bool(const QObject*)> which) : which_(std::move(which))
    {
        qApp->installEventFilter(this);
    }
    ~RaiseCount() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::ZOrderChange && which_(o))
            ++count;
        return false;
    }

private:
    std::function<bool(const QObject*)> which_;
};

// Pastes `text` into an edit as the user does: onto the clipboard, then the
// paste keys.
inline void pasteWithKeys(QWidget* edit, const QString& text)
{
    QApplication::clipboard()->setText(text);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

// The start-up behaviour's timers, never firing.
class NoTimers : public kvui::OneShotTimers {
public:
    bool start(int, std::function<void()>) override { return true; }
};

// For a test that binds the extension library to a main window and is about
// something else: the library's start-up offer switched off, as the update
// window's check box does. Else the offer opens that window (and activates
// it) a second and a half after the main window's first refresh, which on a
// busy machine falls in the middle of the test. After the settings file is
// emptied, before the library is bound.
inline bool noStartupUpdateOffer()
{
    platform::Registry reg;
    if (!reg.openKey(vytkeys::kDisableStartupCheck.path, true))
        return false;
    reg.writeInteger(vytkeys::kDisableStartupCheck.name, 1);
    return reg.flush();
}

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
