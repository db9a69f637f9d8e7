/*
 * Builders for the controls that the calibration pages share, and helpers that show a page model's
 * state in them. Each builder creates widgets parented to the given widget and passes them back
 * through reference or pointer arguments, so each page keeps its own member pointers. A returned
 * layout has no parent until the caller adds it to its own layout. The show helpers set text only
 * when it differs, so repeated refreshes leave unchanged fields alone. TOwnedWindow is a scope
 * guard that lends a window to a visible owner for as long as it lives.
 */
#include "terminal/ui/calib/cal_widgets.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "terminal/calib/raw_page.h"
#include "terminal/ui/reader_names.h"

namespace kvui {

TOwnedWindow::TOwnedWindow(QWidget* window, QWidget* owner) : window_(window)
{
    // Nothing is lent when either pointer is null, when the owner is hidden, or when the window
    // already has the owner as parent. In these cases lent_ stays false and the destructor does
    // nothing.
    if (!window || !owner || !owner->isVisible() || window->parentWidget() == owner)
        return;
    previous_ = window->parentWidget();
    // Passing the window's own flags keeps it a separate top-level window. A bare setParent(owner)
    // would drop the window type and embed it in the owner.
    window->setParent(owner, window->windowFlags());
    lent_ = true;
}

TOwnedWindow::~TOwnedWindow()
{
    // The old parent is restored only when the window was lent and is now hidden. Qt hides a
    // widget when it is reparented, so a window still showing keeps the dialog as its parent.
    if (lent_ && !window_->isVisible())
        window_->setParent(previous_, window_->windowFlags());
}

QPushButton* makeButton(const char* caption, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // QDialog push buttons are auto-default, so Enter in a page's edit could press one. Turning
    // this off stops that.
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
    // The minimum width fits the widest coefficient text form in this field's font, plus 12 pixels
    // for the frame and margins.
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance("-9.9999999999E-99") + 12);
    LabelFor(l, e);
    grid->addWidget(l, row, 0);
    grid->addWidget(e, row, 1);
    // The label is handed back only to a caller that passes somewhere to store it, such as one
    // that hides the label later.
    if (labelOut)
        *labelOut = l;
    return e;
}

QHBoxLayout* makeInstrumentRow(QWidget* parent, const PageControlNames& n, QLineEdit*& inst, QPushButton*& load)
{
    auto* row = new QHBoxLayout;
    auto* label = new QLabel("Instrument number:", parent);
    row->addWidget(label);
    inst = new QLineEdit(parent);
    inst->setObjectName(n.inst);
    LabelFor(label, inst);
    inst->setMaximumWidth(110);
    row->addWidget(inst);
    row->addStretch(1);
    load = makeButton("Inst file", n.load, parent);
    load->setToolTip("Load the points of a calibration record");
    row->addWidget(load);
    return row;
}

QHBoxLayout* makeRecordButtons(QWidget* parent, const PageControlNames& n, QPushButton*& dayFile, QPushButton*& save,
                               QPushButton*& write)
{
    auto* row = new QHBoxLayout;
    dayFile = makeButton("Day file", n.dayFile, parent);
    dayFile->setToolTip("Add the calibration to the day log");
    save = makeButton("Inst file", n.save, parent);
    save->setToolTip("Save the points and coefficients as a calibration record");
    write = makeButton("Write", n.write, parent);
    write->setToolTip(n.writeTip);
    row->addStretch(1);
    row->addWidget(dayFile);
    row->addWidget(save);
    row->addWidget(write);
    return row;
}

QGroupBox* makeTestPad(QWidget* parent, const PageControlNames& n, const char* xLabel, const char* yLabel, QLineEdit*& x,
                       QLineEdit*& y, QPushButton*& print, QPushButton*& calc)
{
    auto* pad = new QGroupBox("Test pad:", parent);
    auto* lay = new QHBoxLayout(pad);
    auto* xCaption = new QLabel(xLabel, pad);
    lay->addWidget(xCaption);
    x = new QLineEdit(pad);
    x->setObjectName(n.x);
    LabelFor(xCaption, x);
    lay->addWidget(x);
    auto* yCaption = new QLabel(yLabel, pad);
    lay->addWidget(yCaption);
    y = new QLineEdit(pad);
    y->setObjectName(n.y);
    LabelFor(yCaption, y);
    // Only x is typed; y holds the computed result.
    y->setReadOnly(true);
    lay->addWidget(y);
    print = makeButton("Calc+&Print", n.print, pad);
    calc = makeButton("Calc", n.calc, pad);
    lay->addWidget(print);
    lay->addWidget(calc);
    return pad;
}

void showPageButtons(const TRawPage& page, bool linkBusy, const PageButtons& b)
{
    // The fit's Calc, the test pad's Calc and Calc+Print share one rule, CalcEnabled.
    for (QPushButton* c : {b.fitCalc, b.padCalc, b.print})
        c->setEnabled(page.CalcEnabled);
    b.write->setEnabled(page.WriteAllowed() && !linkBusy);
    b.load->setEnabled(true);
    b.save->setEnabled(page.WriteEnabled);
    b.dayFile->setEnabled(page.WriteEnabled);
    // The row buttons turn off at the table limits: More at MaxRows rows, Less at MinRows rows.
    b.more->setEnabled(page.Table.RowCount() < TPointTable::MaxRows);
    b.less->setEnabled(page.Table.RowCount() > TPointTable::MinRows);
}

void setFieldText(QLineEdit* field, const std::string& text)
{
    const QString t = QString::fromStdString(text);
    // setText also emits textChanged and resets the cursor and undo history. Skipping equal text
    // avoids both on every refresh.
    if (field->text() != t)
        field->setText(t);
}

QLabel* makeFitFailureLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(192, 0, 0));
    l->setPalette(p);
    // The label starts hidden; showFitFailure shows it only for non-empty text.
    l->hide();
    return l;
}

void showFitFailure(QLabel* label, const std::string& text)
{
    const QString t = QString::fromStdString(text);
    if (label->text() != t)
        label->setText(t);
    // An empty string hides the label even though its text is also cleared.
    label->setVisible(!text.empty());
}

void markExitCode(QLineEdit* field, QLineEdit* plain, const std::string& hint)
{
    QPalette p = field->palette();
    // The normal colour is read from `plain` at call time rather than fixed, so it follows the
    // current style. An empty hint also clears the tooltip.
    p.setColor(QPalette::Text, hint.empty() ? plain->palette().color(QPalette::Text) : QColor(255, 0, 0));
    field->setPalette(p);
    field->setToolTip(QString::fromStdString(hint));
}

} // namespace kvui
