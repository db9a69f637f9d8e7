#pragma once
// What a screen reader says for a control: the label beside it, made its
// buddy, or a name of its own where no label stands beside it.
#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

namespace kvui {

// `name` names `control` for a reader: its accessible name, and for a
// drop-down list, whose name on Linux is its current item, its description.
void SetReaderName(QWidget* control, const QString& name);

// `label` names `control`: Alt and the label's letter reach the control, and
// a screen reader says the label's text for it. A list or table, which a
// reader asks for its own name only, and a control that is no sibling of
// the label (a reader looks for the label among the control's siblings)
// take the text (without "&") as their name; call again when the label's
// text changes.
void LabelFor(QLabel* label, QWidget* control);
// A new label of `text` in `parent` that names `control` (LabelFor).
QLabel* NewLabelFor(const QString& text, QWidget* parent, QWidget* control);

// A control with no label of its own that does what the control `label`
// names does (the button beside a colour sample): named by the label's text
// without "&" and a closing colon.
void NameLike(QWidget* control, const QString& label);

// A control with no label of its own that holds a part of what the label
// beside it names: named by the label's text without "&" and a closing colon,
// then the part ("Latitude:" and "minutes" name "Latitude minutes").
void NamePart(QWidget* control, const QString& label, const QString& part);

// A position's degrees, decimal minutes and hemisphere fields after their
// label ("Latitude:"): the degrees are the label's buddy, the others named
// "Latitude minutes" and "Latitude hemisphere".
void NameCoordinate(QLabel* label, QWidget* degrees, QWidget* minutes, QWidget* hemisphere);

// A list or table under a row of column captions: named by the captions,
// "Ser, First, Last".
void NameByColumns(QWidget* control, const QStringList& captions);

} // namespace kvui
