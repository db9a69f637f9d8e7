#include "terminal/ui/reader_names.h"

#include <QAbstractItemView>
#include <QLabel>

namespace kvui {

namespace {

// A label's text as said: without its "&", columns set by tab stops one
// after the other.
QString withoutMnemonic(const QString& text)
{
    return QString(text).remove(QLatin1Char('&')).replace(QLatin1Char('\t'), QStringLiteral(", ")).trimmed();
}

} // namespace

void LabelFor(QLabel* label, QWidget* control)
{
    if (!label || !control)
        return;
    label->setBuddy(control);
    // A reader finds a buddy's label among the control's siblings only.
    if (qobject_cast<QAbstractItemView*>(control) || label->parentWidget() != control->parentWidget())
        control->setAccessibleName(withoutMnemonic(label->text()));
}

QLabel* NewLabelFor(const QString& text, QWidget* parent, QWidget* control)
{
    auto* label = new QLabel(text, parent);
    LabelFor(label, control);
    return label;
}

void NamePart(QWidget* control, const QString& label, const QString& part)
{
    if (!control)
        return;
    QString stem = withoutMnemonic(label);
    if (stem.endsWith(QLatin1Char(':')))
        stem.chop(1);
    control->setAccessibleName(stem.trimmed() + QLatin1Char(' ') + part);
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
    control->setAccessibleName(shown.join(QStringLiteral(", ")));
}

} // namespace kvui
