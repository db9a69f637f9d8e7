/*
 * Builds a start-up dialog's controls only when they are first needed. Showing the dialog, or
 * calling EnsureBuilt, runs the subclass's BuildContents once, widens the window to its title, and
 * then runs the callbacks that WhenBuilt queued. FitWidthToTitle needs the bold title's width plus
 * kTitleBarRoom, and enforces it with a fixed spacer in the layout or, when there is no layout,
 * with a minimum width.
 */
#include "terminal/ui/startup_form.h"

#include <QFontMetrics>
#include <QLayout>
#include <QSpacerItem>

#include <algorithm>

namespace kvui {

void FitWidthToTitle(QWidget& window)
{
    QFont bold = window.font();
    bold.setBold(true);
    const int need = QFontMetrics(bold).horizontalAdvance(window.windowTitle()) + kTitleBarRoom;
    QLayout* layout = window.layout();
    if (layout)
        layout->activate();
    if (window.sizeHint().width() >= need)
        return;
    // The width goes into the layout as an item of its own, so the layout's
    // minimum still counts as it grows with the window's contents.
    if (layout) {
        const QMargins m = layout->contentsMargins();
        // The spacer's width excludes the margins. For example, a need of 300 with 9-pixel margins
        // on each side gives a 282-wide spacer.
        layout->addItem(new QSpacerItem(need - m.left() - m.right(), 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
        return;
    }
    window.setMinimumWidth(std::max(need, window.minimumWidth()));
}

TStartupForm::TStartupForm(QWidget* owner, Qt::WindowFlags flags) : QDialog(owner, flags) {}

void TStartupForm::EnsureBuilt()
{
    // building_ makes a re-entrant call, such as one from BuildContents through the form variable,
    // return without building twice.
    if (built_ || building_)
        return;
    building_ = true;
    BuildContents();
    FitWidthToTitle(*this);
    building_ = false;
    built_ = true;
    // The queue is moved out before the callbacks run. built_ is already true, so a callback that
    // calls WhenBuilt runs its function at once instead of growing the vector being walked.
    std::vector<std::function<void()>> pending;
    pending.swap(whenBuilt_);
    for (auto& fn : pending)
        fn();
}

void TStartupForm::WhenBuilt(std::function<void()> fn)
{
    if (built_)
        fn();
    else
        whenBuilt_.push_back(std::move(fn));
}

void TStartupForm::setVisible(bool visible)
{
    if (visible)
        EnsureBuilt();
    QDialog::setVisible(visible);
}

} // namespace kvui
