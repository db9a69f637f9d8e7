#pragma once
// Small pieces the export dialogs share: a named edit and a coordinate row
// (caption, value, degree sign, hemisphere letter).
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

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
    grid->addWidget(new QLabel(caption, parent), row, 0);
    grid->addWidget(value, row, 1);
    grid->addWidget(new QLabel(QString::fromUtf8("\xC2\xB0"), parent), row, 2);
    grid->addWidget(hemisphere, row, 3);
    hemisphere->setMaxLength(1);
    hemisphere->setMaximumWidth(30);
}

} // namespace kvui
