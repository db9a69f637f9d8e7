// The anchor of the start-up benchmark: a minimal Qt 6 main window (a menu
// bar with one menu, a central widget and a status bar). It says on standard
// error when it is first activated, in the terminal program's trace format,
// and then waits to be ended.
#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

#include <cstdio>

namespace {

class BareWindow : public QMainWindow {
protected:
    bool event(QEvent* e) override
    {
        const bool r = QMainWindow::event(e);
        if (e->type() == QEvent::WindowActivate && !activated_) {
            activated_ = true;
            const QByteArray when = QDateTime::currentDateTime().toString("yyyy.MM.dd-hh:mm:ss.zzz").toUtf8();
            std::fprintf(stderr, "%s: First activation: %d widgets\n", when.constData(),
                         static_cast<int>(QApplication::allWidgets().size()));
            std::fflush(stderr);
        }
        return r;
    }

private:
    bool activated_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    BareWindow w;
    w.setWindowTitle("Bare window");
    w.menuBar()->addMenu("&File")->addAction("E&xit", &w, &QWidget::close);
    w.setCentralWidget(new QWidget(&w));
    w.statusBar()->showMessage("Ready");
    w.resize(770, 550);
    w.show();
    w.activateWindow();
    return QApplication::exec();
}
