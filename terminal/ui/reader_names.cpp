#include "terminal/ui/reader_names.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>

namespace kvui {

namespace {

// A label's text as said: without its "&", columns set by tab stops one
// after the other.
QString withoutMnemonic(const QString& text)
{
    return QString(text).remove(QLatin1Char('&')).replace(QLatin1Char('\t'), QStringLiteral(", ")).trimmed();
}

// A label's text without "&" and a closing colon.
QString stemOf(const QString& label)
{
    QString stem = withoutMnemonic(label);
    if (stem.endsWith(QLatin1Char(':')))
        stem.chop(1);
    return stem.trimmed();
}

} // namespace

void SetReaderName(QWidget* control, const QString& name)
{
    // A name set again unchanged would tell a reader of a change.
    if (!control || control->accessibleName() == name)
        return;
    control->setAccessibleName(name);
    // On Linux a drop-down list is named by its current item, whatever its
    // accessible name: the description says what it is.
    if (qobject_cast<QComboBox*>(control))
        control->setAccessibleDescription(name);
}

void LabelFor(QLabel* label, QWidget* control)
{
    if (!label || !control)
        return;
    label->setBuddy(control);
    // A reader finds a buddy's label among the control's siblings only.
    if (qobject_cast<QAbstractItemView*>(control) || label->parentWidget() != control->parentWidget())
        SetReaderName(control, withoutMnemonic(label->text()));
}

QLabel* NewLabelFor(const QString& text, QWidget* parent, QWidget* control)
{
    auto* label = new QLabel(text, parent);
    LabelFor(label, control);
    return label;
}

void NameLike(QWidget* control, const QString& label)
{
    SetReaderName(control, stemOf(label));
}

void NamePart(QWidget* control, const QString& label, const QString& part)
{
    SetReaderName(control, stemOf(label) + QLatin1Char(' ') + part);
}

void NameCoordinate(QLabel* label, QWidget* degrees, QWidget* minutes, QWidget* hemisphere)
{
    LabelFor(label, degrees);
    NamePart(minutes, label->text(), QStringLiteral("minutes"));
    NamePart(hemisphere, label->text(), QStringLiteral("hemisphere"));
}

void NameByColumns(QWidget* control, const QStringList& captions)
{
    if (!control)
        return;
    QStringList shown;
    for (const QString& c : captions)
        if (!withoutMnemonic(c).isEmpty())
            shown.push_back(withoutMnemonic(c));
    SetReaderName(control, shown.join(QStringLiteral(", ")));
}

} // namespace kvui
