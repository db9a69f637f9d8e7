/*
 * Runs the Qt windows of the convert command's import. The wizard is a modal dialog, and it is
 * cancelled when it returns without having closed itself. The conversion runs on this thread, or
 * under the progress window once the table is long enough. The data window is application-modal
 * and waited for in a local event loop until it is destroyed. convertCommand passes these windows
 * and the host's formula routine to importFile.
 */
#include "extension/import/ui/import_windows.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include "extension/host_bridge.h"
#include "extension/import/ui/conversion_wizard_window.h"
#include "extension/import/ui/data_window.h"
#include "extension/import/ui/progress_window.h"
#include "extension/import/vyt_text.h"

namespace vyt {

namespace {

QWidget* widgetOf(intptr_t handle) { return qobject_cast<QWidget*>(reinterpret_cast<QObject*>(handle)); }

// An empty Formula when the host offers no formula routine; otherwise a callable that forwards all
// four arguments to the host's function pointer.
Formula hostFormula()
{
    const HostServices* h = host();
    if (!VYT_HOST_HAS(h, formula))
        return {};
    const VytFormula f = h->formula;
    return [f](int index, double a, double b, double c) { return f(index, a, b, c); };
}

} // namespace

void QtImportWindows::runWizard(Wizard& wizard, intptr_t owner)
{
    VYTImportChoices window(wizard, widgetOf(owner));
    window.exec();
    if (!wizard.closed)
        cancel(wizard);
}

void QtImportWindows::convert(Data& table, const Choices& choices, const Formula& formula, intptr_t owner)
{
    // With kProgressRows at 20000, a table of 19999 rows is calculated here with no window, and
    // one of 20000 rows goes through runWithProgress.
    if (table.rowCount() < kProgressRows) {
        calculate(table, choices, formula);
        return;
    }
    Progress progress;
    runWithProgress(progress, table.rowCount(), widgetOf(owner),
                    [&] { calculate(table, choices, formula, &progress); });
}

void QtImportWindows::showData(View view, intptr_t owner)
{
    QWidget* parent = widgetOf(owner);
    const std::u16string name = leaf(wide(view.table.source, CodePage::Utf8));
    QPointer<VYTImportData> window = new VYTImportData(std::move(view), parent, owner);
    window->setWindowTitle(QStringLiteral("MEVO OV - Logger data - ") + QString::fromStdU16String(name));
    window->setWindowModality(Qt::ApplicationModal);
    window->resize(1000, 650);
    if (parent)
        window->move(parent->frameGeometry().topLeft() + QPoint(24, 24));
    window->show();
    // Until the window is gone.
    QEventLoop loop;
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    // The QPointer is null if the window is already gone, and then the loop is skipped, since its
    // quit would never come.
    if (window)
        loop.exec();
    if (parent) {
        parent->activateWindow();
        parent->raise();
    }
}

void convertCommand(intptr_t owner, const char* path)
{
    QtImportWindows windows;
    importFile(path ? path : "", owner, windows, hostFormula());
}

} // namespace vyt
