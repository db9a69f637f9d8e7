// The library's items in the terminal program's Help menu. At every view
// refresh of the main window the missing items are added again, so they
// survive the program rebuilding its menu; each item opens its window over the
// main window.
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "extension/device/ui/help_menu_items.h"

#include "extension/device/help_menu.h"
#include "extension/device/ui/firmware_window.h"
#include "extension/device/ui/software_update_window.h"
#include "extension/device/update_offer.h"
#include "extension/host_bridge.h"
#include "extension/import/ui/quick_guide_window.h"
#include "extension/shell.h"

namespace vytupdate {

namespace {

QMenu* helpMenu(QMainWindow* window)
{
    auto* bar = qobject_cast<QMenuBar*>(window->menuWidget());
    if (!bar)
        return nullptr;
    for (QAction* a : bar->actions())
        if (a->menu() && isHelpMenuCaption(a->text().toStdU16String()))
            return a->menu();
    return nullptr;
}

bool hasCommand(const QMenu* menu, int id)
{
    for (const QAction* a : menu->actions())
        if (a->property("commandId").toInt() == id)
            return true;
    return false;
}

QAction* addCommand(QMenu* menu, const char* text, const char* name, int id)
{
    auto* action = new QAction(QString::fromUtf8(text), menu);
    action->setObjectName(QString::fromUtf8(name));
    action->setProperty("commandId", id);
    menu->addAction(action);
    return action;
}

// The terminal program runs its command-line folder export.
bool hostExporting()
{
    const HostServices* h = vyt::host();
    return VYT_HOST_HAS(h, quietMode) && h->quietMode() != 0;
}

// The start-up offer of the update window on the main window: its timer and
// logic, installed at the window's first view refresh.
class UpdateOffer : public QObject {
public:
    explicit UpdateOffer(QMainWindow* window) : QObject(window), window_(window), timer_(new QTimer(this))
    {
        setObjectName(QStringLiteral("vytUpdateOffer"));
        timer_->setObjectName(QStringLiteral("vytUpdateOfferTimer"));
        connect(timer_, &QTimer::timeout, this, [this] { offer_.tick(); });
    }

    static UpdateOffer* of(QMainWindow* window)
    {
        return window->findChild<UpdateOffer*>(QStringLiteral("vytUpdateOffer"), Qt::FindDirectChildrenOnly);
    }

    StartupOffer& offer() { return offer_; }

private:
    QMainWindow* window_;
    QTimer* timer_;
    StartupOffer offer_{StartupOffer::Host{
        [this](int ms) { timer_->start(ms); },
        [this] { timer_->stop(); },
        // Shown, enabled, no modal dialog in front, and no command-line
        // export running under its progress form.
        [this] {
            return window_->isVisible() && window_->isEnabled() && !QApplication::activeModalWidget() &&
                   !hostExporting();
        },
        [this] { updateShow(window_); },
    }};
};

} // namespace

void updateMenu(QWidget* mainWindow)
{
    auto* window = qobject_cast<QMainWindow*>(mainWindow);
    if (!window)
        return;
    QMenu* help = helpMenu(window);
    if (!help)
        return;
    if (!hasCommand(help, kQuickGuideCommand)) {
        auto* guide = new QAction(QStringLiteral("&Quick guide..."), help);
        guide->setObjectName(QStringLiteral("vytQuickGuide"));
        guide->setProperty("commandId", kQuickGuideCommand);
        QObject::connect(guide, &QAction::triggered, window, [window] { vyt::guideShow(window); });
        help->insertAction(help->actions().isEmpty() ? nullptr : help->actions().first(), guide);
    }
    if (!hasCommand(help, kFirmwareCommand)) {
        QAction* firmware = addCommand(help, "&Firmware...", "vytFirmware", kFirmwareCommand);
        QObject::connect(firmware, &QAction::triggered, window, [window] { vytfirmware::firmwareShow(window); });
    }
    if (!hasCommand(help, kUpdateCommand)) {
        help->addSeparator();
        QAction* update = addCommand(help, "&Update software...", "vytUpdateSoftware", kUpdateCommand);
        QObject::connect(update, &QAction::triggered, window, [window] {
            if (UpdateOffer* offer = UpdateOffer::of(window))
                offer->offer().chosenFromMenu();
            else
                updateShow(window);
        });
    }
    // Items the program took away come back as soon as the menu opens.
    if (!help->property("vytWatched").toBool()) {
        help->setProperty("vytWatched", true);
        QObject::connect(help, &QMenu::aboutToShow, window, [window] { updateMenu(window); });
    }
    // The program keeps a menu without items out of the bar.
    help->menuAction()->setVisible(true);
}

void installStartupOffer(QWidget* mainWindow)
{
    auto* window = qobject_cast<QMainWindow*>(mainWindow);
    if (!window || UpdateOffer::of(window))
        return;
    (new UpdateOffer(window))->offer().begin();
}

namespace {

const bool g_registered = [] {
    vyt::parts().onRefresh.push_back([](intptr_t mainWindow) {
        QWidget* window = qobject_cast<QWidget*>(reinterpret_cast<QObject*>(mainWindow));
        updateMenu(window);
        installStartupOffer(window);
    });
    return true;
}();

} // namespace

} // namespace vytupdate
