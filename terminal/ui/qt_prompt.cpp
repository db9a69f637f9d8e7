/*
 * Qt Widgets dialogs that answer the platform prompt calls. Each call builds a modal dialog owned
 * by the active modal widget or the active window, runs it with exec, and turns its result into
 * platform types: a clicked button into an Answer, a chosen file or typed text into an optional
 * string that is empty on cancel. A question with no caption of its own is titled with the default
 * caption. qtNameFilters turns the pipe-separated description and pattern pairs of a file choice
 * into Qt name filters.
 */
#include "terminal/ui/qt_prompt.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/text.h"

namespace kvui {
namespace {

using platform::Answer;
using platform::Buttons;

// The active modal widget comes first, so a prompt raised from within a dialog stays above that
// dialog. With no active window at all, the owner is null and the dialog has no parent.
QWidget* ownerWindow()
{
    if (QWidget* w = QApplication::activeModalWidget())
        return w;
    return QApplication::activeWindow();
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The first pair of each set gives the default answer when the message asks for none. The value
// after the switch covers a Buttons value outside the listed cases.
std::vector<std::pair<QMessageBox::StandardButton, Answer>> buttonSet(Buttons b)
{
    using SB = QMessageBox::StandardButton;
    switch (b) {
    case Buttons::Ok: return {{SB::Ok, Answer::Ok}};
    case Buttons::OkCancel: return {{SB::Ok, Answer::Ok}, {SB::Cancel, Answer::Cancel}};
    case Buttons::AbortRetryIgnore:
        return {{SB::Abort, Answer::Abort}, {SB::Retry, Answer::Retry}, {SB::Ignore, Answer::Ignore}};
    case Buttons::YesNoCancel:
        return {{SB::Yes, Answer::Yes}, {SB::No, Answer::No}, {SB::Cancel, Answer::Cancel}};
    case Buttons::YesNo: return {{SB::Yes, Answer::Yes}, {SB::No, Answer::No}};
    case Buttons::RetryCancel: return {{SB::Retry, Answer::Retry}, {SB::Cancel, Answer::Cancel}};
    }
    return {{SB::Ok, Answer::Ok}};
}

QMessageBox::Icon boxIcon(platform::Icon i)
{
    switch (i) {
    case platform::Icon::None: return QMessageBox::NoIcon;
    case platform::Icon::Information: return QMessageBox::Information;
    case platform::Icon::Warning: return QMessageBox::Warning;
    case platform::Icon::Error: return QMessageBox::Critical;
    case platform::Icon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Closing the box without a button gives the answer of its escape button,
// as a message box does: Cancel, else No, else the only button.
Answer escapeAnswer(Buttons b)
{
    // The result of exec is matched against the set first, and only then does it fall back here. A
    // box auto-closed with Ok but without an Ok button also ends here, so YesNo gives No.
    switch (b) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::YesNo: return Answer::No;
    case Buttons::AbortRetryIgnore: return Answer::Abort;
    default: return Answer::Cancel;
    }
}

} // namespace

// The input is split on '|' and taken two parts at a time as description and patterns; an odd last
// part is dropped. For example, "Text Files (*.txt)|*.txt|All files(*.*)|*.*" gives "Text Files
// (*.txt)" and "All files (*)". An empty input gives one empty part and no filters.
std::vector<std::string> qtNameFilters(const std::string& pairs)
{
    std::vector<std::string> parts;
    std::string cur;
    for (char c : pairs) {
        if (c == '|') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The text after the last '|' is the final part. A trailing '|' makes that part empty.
    parts.push_back(cur);
    std::vector<std::string> out;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string desc = platform::trim(parts[i], " ");
        // A description that already names its patterns in brackets keeps its
        // words only; the patterns are added back from the second half.
        if (!desc.empty() && desc.back() == ')') {
            const auto open = desc.rfind('(');
            if (open != std::string::npos)
                desc = platform::trim(desc.substr(0, open), " ");
        }
        std::string patterns;
        std::string one;
        // Each pattern is trimmed, and empty ones are skipped, so ";;" or a closing ';' add
        // nothing. The patterns are joined by spaces, the separator of a Qt name filter.
        auto flush = [&] {
            one = platform::trim(one, " ");
            if (one.empty())
                return;
            if (one == "*.*")
                one = "*";
            if (!patterns.empty())
                patterns += ' ';
            patterns += one;
            one.clear();
        };
        for (char c : parts[i + 1]) {
            if (c == ';')
                flush();
            else
                one += c;
        }
        flush();
        // A pair with no patterns at all matches every file.
        if (patterns.empty())
            patterns = "*";
        out.push_back(desc + " (" + patterns + ")");
    }
    return out;
}

Answer QtPrompt::ask(const platform::Message& m)
{
    if (m.beep)
        QApplication::beep();
    QMessageBox box(boxIcon(m.icon), qs(caption(m.caption)), qs(m.text), QMessageBox::NoButton, ownerWindow());
    const auto set = buttonSet(m.buttons);
    QMessageBox::StandardButtons all;
    for (const auto& [sb, a] : set)
        all |= sb;
    box.setStandardButtons(all);
    // When the requested default answer is not in the set, no button is made the default.
    const Answer def = m.defaultAnswer == Answer::None ? set.front().second : m.defaultAnswer;
    for (const auto& [sb, a] : set) {
        if (a == def)
            box.setDefaultButton(sb);
    }
    // The box is the timer's context, so the timer cannot fire after the box is gone. It ends the
    // box as if Ok were pressed.
    if (m.autoCloseMs > 0)
        QTimer::singleShot(m.autoCloseMs, &box, [&box] { box.done(QMessageBox::Ok); });
    const int r = box.exec();
    for (const auto& [sb, a] : set) {
        if (r == sb)
            return a;
    }
    return escapeAnswer(m.buttons);
}

std::optional<std::string> QtPrompt::chooseFile(const platform::FileChoice& c)
{
    QFileDialog dlg(ownerWindow(), qs(c.title), qs(c.initialDir));
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);  // callers ask themselves
    switch (c.kind) {
    case platform::FileChoice::Kind::Open:
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(QFileDialog::ExistingFile);
        break;
    case platform::FileChoice::Kind::Save:
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        break;
    case platform::FileChoice::Kind::Folder:
        dlg.setFileMode(QFileDialog::Directory);
        dlg.setOption(QFileDialog::ShowDirsOnly, true);
        break;
    }
    if (c.kind != platform::FileChoice::Kind::Folder && !c.filter.empty()) {
        QStringList filters;
        for (const auto& f : qtNameFilters(c.filter))
            filters << qs(f);
        dlg.setNameFilters(filters);
        // filterIndex counts from 1. A value of 0 or one past the filters selects none, and the
        // dialog keeps its first filter.
        const int index = c.filterIndex - 1;
        if (index >= 0 && index < filters.size())
            dlg.selectNameFilter(filters.at(index));
    }
    if (!c.defaultExt.empty()) {
        std::string ext = c.defaultExt;
        // A default suffix is given to Qt without its dot, so ".txt" becomes "txt".
        if (ext.front() == '.')
            ext.erase(ext.begin());
        dlg.setDefaultSuffix(qs(ext));
    }
    if (!c.fileName.empty())
        dlg.selectFile(qs(c.fileName));
    // A cancelled dialog, or one with nothing selected, gives no path. Otherwise the first
    // selected file is returned.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::nullopt;
    return dlg.selectedFiles().first().toStdString();
}

std::optional<std::string> QtPrompt::enterText(const platform::TextQuery& q)
{
    bool ok = false;
    const QString text = QInputDialog::getText(ownerWindow(), qs(caption(q.caption)), qs(q.label),
                                               QLineEdit::Normal, qs(q.value), &ok);
    // Only a cancel gives no value. Accepted empty text comes back as an empty string, which the
    // caller can tell apart from a cancel.
    if (!ok)
        return std::nullopt;
    return text.toStdString();
}

} // namespace kvui
