// The library's items in the terminal program's Help menu. At every view
// refresh of the main window the missing items are added again, so they
// survive the program rebuilding its menu; each item opens its window over the
// main window.
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "extension/device/ui/help_menu_items.h"

#include "extension/device/help_menu.h"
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
    // The program keeps a menu without items out of the bar.
    help->menuAction()->setVisible(true);
}

namespace {

const bool g_registered = [] {
    vyt::parts().onRefresh.push_back(
        [](intptr_t mainWindow) { updateMenu(qobject_cast<QWidget*>(reinterpret_cast<QObject*>(mainWindow))); });
    return true;
}();

} // namespace

} // namespace vytupdate
