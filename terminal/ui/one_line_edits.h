#pragma once
// The rule of every one-line edit of the program: a line break pasted, dropped
// or set into it is no part of its value. The breaks are taken out and the
// text on either side of them is kept, joined: "12" and a line break become
// "12", "555 12" + line break + "34" becomes "555 1234", as a web form's
// one-line field takes a pasted text. Nothing the user pasted after a break
// is lost without a sign, and the value never carries a break into a file, a
// settings entry or a command to a device. In an edit that holds a list (see
// ListLineBreaks) a break separates items instead: a column of numbers or
// addresses pasted one per line becomes the list the edit takes.
//
// The rule is held by the application: every line edit polished while an
// OneLineEdits lives gets it, an editable combo box's edit included, the
// windows of the extension library too (they run in the program's
// application). It works through the edit's validator, which every change of
// its text passes (typing, pasting, dropping, the input method, setText); an
// edit's own validator keeps checking what remains. The edits of spin boxes
// and date pickers are left alone: their own checks refuse a line break.
#include <QObject>

class QLineEdit;

namespace kvui {

class OneLineEdits : public QObject {
public:
    // Installs the rule on the application for the object's lifetime; the
    // edits that got it keep it.
    OneLineEdits();
    ~OneLineEdits() override;
    OneLineEdits(const OneLineEdits&) = delete;
    OneLineEdits& operator=(const OneLineEdits&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Leaves `edit` outside the rule: its text keeps the line breaks pasted into
// it (the terminal's input edits, whose text goes to the instrument as it is).
void KeepLineBreaks(QLineEdit* edit);

// Makes `edit` an edit that holds a list whose items `separator` parts: a
// line break pasted, dropped or set into it becomes that separator, with the
// blanks around the break left out; blank lines, and a break at either end of
// the text or beside a separator already there (`separator` or `also`), add
// none. "a@b.no" + CR LF + "c@d.no" + CR LF becomes "a@b.no,c@d.no".
void ListLineBreaks(QLineEdit* edit, QChar separator, QChar also = QChar());

} // namespace kvui
