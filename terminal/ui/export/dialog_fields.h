#pragma once
// Small pieces the export dialogs share: a named edit and a coordinate row
// (caption, value, degree sign, hemisphere letter), the value and the letter
// named for a screen reader by the caption.
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "terminal/ui/reader_names.h"

namespace kvui {

inline QLineEdit* NamedEdit(QWidget* parent, const char* name, int maxLength = 32767)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    return e;
}

inline void CoordinateRow(QGridLayout* grid, int row, const char* caption, QLineEdit* value, QLineEdit* hemisphere)
{
    QWidget* parent = grid->parentWidget();
    auto* label = new QLabel(caption, parent);
    LabelFor(label, value);
    NamePart(hemisphere, label->text(), "hemisphere");
    grid->addWidget(label, row, 0);
    grid->addWidget(value, row, 1);
    grid->addWidget(new QLabel(QString::fromUtf8("\xC2\xB0"), parent), row, 2);
    grid->addWidget(hemisphere, row, 3);
    hemisphere->setMaxLength(1);
    hemisphere->setMaximumWidth(30);
}

} // namespace kvui
