/*
 * Runs a non-modal debug window that collects the instrument link's log lines. ShowDebugWindow
 * sends the link's log to the main window's DebugLog, sets the window's debugWindow command to
 * append to this dialog, and shows it. Add appends only while the window is visible, and OK clears
 * and closes it.
 */
#include "terminal/ui/options/debug_dlg.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "terminal/ui/main_window.h"
#include "terminal/ui/reader_names.h"

namespace kvui {

FormVar<TdlgDebug> dlgDebug;

TdlgDebug::TdlgDebug(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("dlgDebug");
    setWindowTitle("Debug");
    // Non-modal, so show() leaves the main window usable while the lines arrive.
    setModal(false);
}

void TdlgDebug::BuildContents()
{
    auto* lay = new QVBoxLayout(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    // No label stands beside the memo: it is named by the window's title.
    Memo1->setAccessibleName(windowTitle());
    lay->addWidget(Memo1);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKBtn");
    lay->addWidget(ok, 0, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    resize(480, 320);
}

void TdlgDebug::Add(const std::string& text)
{
    // Lines that arrive while the window is hidden are dropped, not kept for later.
    if (isVisible())
        Memo1->appendPlainText(QString::fromStdString(text));
}

void TdlgDebug::OKBtnClick()
{
    Memo1->clear();
    close();
}

void ShowDebugWindow(TForm1& f)
{
    if (!dlgDebug)
        return;
    // The stored command checks dlgDebug again each time it runs, because it stays installed after
    // this function returns.
    f.commands.debugWindow = [](const std::string& text) {
        if (dlgDebug)
            dlgDebug->Add(text);
    };
    TForm1* form = &f;
    f.core.InstComm.SetOnLog([form](const std::string& line) { form->DebugLog(line); });
    dlgDebug->show();
    dlgDebug->raise();
}

} // namespace kvui
