/*
 * Every report is written to standard error first. Only in builds with KV_MESSAGE_BOX, and only
 * where a display is reachable, the caption and text are also shown in a Qt box that blocks until
 * the user closes it.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef KV_MESSAGE_BOX
#include <QApplication>
#include <QMessageBox>
#include <QString>
#endif

namespace platform {

namespace {

#ifdef KV_MESSAGE_BOX
bool displayAvailable()
{
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    // A prefix match, so a platform value that carries options after its name also counts as one
    // without windows.
    if (qpa && (std::strncmp(qpa, "offscreen", 9) == 0 || std::strncmp(qpa, "minimal", 7) == 0))
        return false;
    const auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}
#endif

} // namespace

void mainReport(MainReportKind kind, const std::string& caption, const std::string& text, const std::string& detail)
{
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    if (!detail.empty())
        std::fprintf(stderr, "%s: (%s)\n", caption.c_str(), detail.c_str());
    // Flushed before any box appears, so the text is out even while the box blocks the process.
    std::fflush(stderr);
#ifdef KV_MESSAGE_BOX
    if (!displayAvailable())
        return;
    // Static, because QApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "MEVO_Orvane";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QMessageBox box(kind == MainReportKind::Error ? QMessageBox::Critical : QMessageBox::Information,
                    QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
#else
    (void)kind;
#endif
}

} // namespace platform
