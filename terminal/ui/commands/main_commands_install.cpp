/*
 * Connects the main window's own commands to its controls and works out the program's build kind.
 * Echo to printer and the sonar output toggle flip a shared flag and redraw their tool button.
 * Copy to Clipboard picks a picture or text by the current page. InstallMainCommands also feeds
 * received bytes to a single printer echo, applies the build kind's title, tool button and timed
 * status notes, and wires the debug buttons.
 */
#include "terminal/ui/commands/main_commands_install.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include <cstring>
#include <QToolButton>

#include "platform/elf_note.h"
#include "platform/prompt.h"
#include "terminal/comm/port_flush.h"
#include "terminal/ui/commands/printer_echo.h"
#include "terminal/ui/core/receive_state.h"
#include "terminal/ui/graphs/chart_qr.h"
#include "terminal/ui/main_window.h"

namespace kvui {

namespace {

// One echo for the whole run, built on first use over the shared echo printer.
TPrinterEcho& echo()
{
    static TPrinterEcho e(EchoPrinter());
    return e;
}

void printEchoClick(TForm1& f)
{
    if (PrintEcho) {
        echo().stop();
        PrintEcho = false;
    } else {
        QPrinter& printer = EchoPrinter();
        // Warns only when no job is already running, the printer writes to no file, and no default
        // printer exists.
        if (!echo().active() && printer.outputFileName().isEmpty() && QPrinterInfo::defaultPrinter().isNull()) {
            platform::warn("No printer is set up. The received text is not printed.", "Print");
        } else {
            std::string why;
            if (echo().start(f.PaintBoxTerm->font(), &why))
                PrintEcho = true;
            else
                platform::warn(why, "Print");
        }
    }
    // The button shows the resulting state whether starting succeeded or not.
    f.btnPrintEcho->setChecked(PrintEcho);
    f.btnPrintEcho->setIcon(f.style()->standardIcon(PrintEcho ? QStyle::SP_DialogYesButton : QStyle::SP_DialogNoButton));
    f.btnPrintEcho->setText("&Print");
    f.FocusTerminalInput();
}

void sonarClick(TForm1& f)
{
    SonarLiveOn = SonarToggled(f.core.AuxAvailable, SonarLiveOn);
    // Turning sonar on opens the auxiliary link if it is closed.
    if (SonarLiveOn && !f.core.AuxComm.IsOpen())
        f.core.AuxComm.Open();
    f.btnSonar->setChecked(SonarLiveOn);
    f.btnSonar->setIcon(f.style()->standardIcon(SonarLiveOn ? QStyle::SP_DialogYesButton : QStyle::SP_DialogNoButton));
    f.btnSonar->setText("S&onar");
    f.FocusTerminalInput();
}

} // namespace

TBuildKind ProgramBuildKind()
{
    // The fixed flags of the program file's build-kind note; a program
    // without one keeps its title and shows nothing.
    std::string desc;
    if (platform::FindElfNoteInFile("/proc/self/exe", "MEVO_OV", 2, desc) != platform::ElfNoteResult::Found ||
        desc.size() < 4)
        return TBuildKind{};
    uint32_t flags = 0;
    // The flags are the note's first four bytes, taken in the machine's byte order; a shorter note
    // gives the default kind.
    std::memcpy(&flags, desc.data(), sizeof flags);
    return BuildKindOf(flags, TForm1::kAppTitle);
}

QPrinter& EchoPrinter()
{
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

QImage GraphPagePicture(TForm1& f)
{
    // The picture is the size of Notebook1 on white; only the visible legend panel and charts are
    // drawn on it.
    QImage image(f.Notebook1->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // Places each child at its offset inside Notebook1, so the picture keeps the page's layout.
    const auto at = [&f](QWidget* w) { return QRect(w->mapTo(f.Notebook1, QPoint(0, 0)), w->size()); };
    if (f.Panel1 && f.Panel1->isVisible())
        f.Panel1->render(&p, at(f.Panel1).topLeft());
    for (TChartQR* c : {f.Chart1, f.Chart2})
        if (c && c->isVisible())
            c->DrawTo(p, at(c));
    return image;
}

void CopyToClipboard(TForm1& f)
{
    QClipboard* clip = QGuiApplication::clipboard();
    const int page = f.Page();
    // Page 1 with the third tab of Notebook2 gives the graph picture; pages 1 and 3 otherwise give
    // a grab of the page; page 2 gives text; any other page leaves the clipboard untouched.
    if (page == 1 && f.Notebook2->currentIndex() == 2) {
        clip->setImage(GraphPagePicture(f));
    } else if (page == 1 || page == 3) {
        clip->setImage(f.Notebook1->grab().toImage());
    } else if (page == 2) {
        if (f.core.FastPC) {
            // The selection marks line breaks with U+2029, turned into CR LF here; an empty
            // selection copies the whole memo with LF turned into CR LF.
            const QString sel = f.memComm->textCursor().selectedText().replace(QChar(0x2029), "\r\n");
            clip->setText(sel.isEmpty() ? f.memComm->toPlainText().replace("\n", "\r\n") : sel);
        } else {
            std::string all;
            // Without the fast memo, the terminal's stored lines are joined, each ended by CR LF.
            for (const std::string& l : f.core.Terminal.lines())
                all += l + "\r\n";
            clip->setText(QString::fromStdString(all));
        }
    }
}

void InstallMainCommands(TForm1& form, const TBuildKind& kind)
{
    TForm1* f = &form;
    // Every received byte reaches the echo, which drops it unless a print job is active.
    form.core.Neighbours.printerEcho = [](unsigned char c) { echo().put(c); };
    QObject::connect(form.btnPrintEcho, &QToolButton::clicked, &form, [f] { printEchoClick(*f); });
    QObject::connect(form.btnSonar, &QToolButton::clicked, &form, [f] { sonarClick(*f); });

    QAction* copy = form.PopupMenu1->addAction("Copy to Clipboard");
    copy->setObjectName("CopytoClipBoard1");
    QObject::connect(copy, &QAction::triggered, &form, [f] { CopyToClipboard(*f); });

    QAction* repair = form.mnuUtil->addAction("CORRECT WRONG SALINITY/CONDUCTIVITY DATA");
    repair->setObjectName("CORRECTWRONGSALINITYCONDUCTIVITYDATA1");
    repair->setVisible(kind.repairVisible);
    QObject::connect(repair, &QAction::triggered, &form, [f] {
        TSetChangedViews v;
        v.seriesLoaded = [f] { f->SeriesLoaded(); };
        v.refresh = [f] { f->RefreshViews(); };
        CorrectWrongDataCommand(v);
    });

    // The debug tools: "Convert to RINKO" and the serial flush; the debug
    // window comes with the option commands (InstallOptionCommands).
    QObject::connect(form.sbtnWrite, &QToolButton::clicked, &form, [f] {
        TSetChangedViews v;
        v.seriesLoaded = [f] { f->SeriesLoaded(); };
        v.refresh = [f] { f->RefreshViews(); };
        ConvertToRinko(v);
    });
    form.sbtnDB->setEnabled(false);
    // "Flush": steps the instrument's serial port through every rate.
    QObject::connect(form.SpeedButton1, &QToolButton::clicked, &form, [f] {
        if (f->core.InstComm.UseIP())
            return;  // a network link has no rates to step through
        f->SetStatusText("Flushing the instrument port...");
        FlushInstrumentPort(f->core.InstComm);
        f->SetStatusText("");
    });

    // The build kind: the title in the caption, the special build's tool
    // button, and its short notes in the status bar.
    if (!kind.title.empty()) {
        form.ProgramTitle = kind.title;
        form.UpdateMenus();
    }
    if (kind.rinkoButton)
        for (QAction* a : form.SpeedPanel->actions())
            if (static_cast<QToolBar*>(form.SpeedPanel)->widgetForAction(a) == form.sbtnWrite)
                a->setVisible(true);
    // Notes run one after another: each shows at the sum of the earlier notes' times and clears
    // after its own, unless other text replaced it. With notes of 3000 and 2000 ms, the first
    // shows at 0 and clears at 3000, and the second shows at 3000 and clears at 5000.
    int delay = 0;
    for (const TBuildKind::Note& n : kind.notes) {
        QTimer::singleShot(delay, &form, [f, text = n.text] { f->SetStatusText(text); });
        delay += n.ms;
        QTimer::singleShot(delay, &form, [f, text = n.text] {
            if (f->GetStatusText() == text)
                f->SetStatusText("");
        });
    }
}

} // namespace kvui
