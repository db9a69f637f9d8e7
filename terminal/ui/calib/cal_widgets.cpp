#include "terminal/ui/calib/cal_widgets.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kvui {

QPushButton* makeButton(const char* caption, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QVBoxLayout* makeRowButtons(QWidget* parent, QToolButton*& more, QToolButton*& less)
{
    auto* lay = new QVBoxLayout;
    more = new QToolButton(parent);
    more->setArrowType(Qt::UpArrow);
    more->setText("More");
    more->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    more->setToolTip("One more point row");
    less = new QToolButton(parent);
    less->setArrowType(Qt::DownArrow);
    less->setText("Less");
    less->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    less->setToolTip("Take the last point row away");
    lay->addWidget(more);
    lay->addWidget(less);
    return lay;
}

QLineEdit* addCoefficientField(QGridLayout* grid, int row, const char* label, const char* name, QWidget* parent,
                               QLabel** labelOut)
{
    auto* l = new QLabel(label, parent);
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance("-9.9999999999E-99") + 12);
    l->setBuddy(e);
    grid->addWidget(l, row, 0);
    grid->addWidget(e, row, 1);
    if (labelOut)
        *labelOut = l;
    return e;
}

void setFieldText(QLineEdit* field, const std::string& text)
{
    const QString t = QString::fromStdString(text);
    if (field->text() != t)
        field->setText(t);
}

void markExitCode(QLineEdit* field, QLineEdit* plain, const std::string& hint)
{
    QPalette p = field->palette();
    p.setColor(QPalette::Text, hint.empty() ? plain->palette().color(QPalette::Text) : QColor(255, 0, 0));
    field->setPalette(p);
    field->setToolTip(QString::fromStdString(hint));
}

} // namespace kvui
