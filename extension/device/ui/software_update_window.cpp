/*
 * Builds the software update window as a non-modal Qt dialog and keeps at most one open through a
 * static guarded pointer. The constructor creates the controls through control(), then wires an
 * UpdateView of callbacks into an UpdateDialog, which from then on sets the status, notes, button
 * states and startup box; button clicks go straight to that logic. Work finished on the worker
 * thread reaches the window as closures queued onto the application's event loop. Every way of
 * closing is refused while the logic's closeAllowed() is false, and layoutControls() repositions
 * every control on each resize.
 */
#include "extension/device/ui/software_update_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <memory>

#include "extension/device/update_dialog.h"
#include "extension/device/update_offer.h"
#include "extension/device/ui/window_text.h"
#include "extension/import/ui/window_helpers.h"

namespace vytupdate {

namespace {

// Control ids handed to control(); updateShow later finds the Check now button by the object name
// vyt605, so idCheck and that name have to change together.
enum : int { idStatus = 601, idNotes = 602, idStartup = 603, idHint = 604, idCheck = 605, idInstall = 606,
             idLater = 607 };

// The notes box holds at most this many characters.
constexpr int kNotesLimit = 262144;

// A QPointer turns null by itself once the window is deleted, so updateShow then builds a fresh
// window instead of raising a dead one.
QPointer<QWidget>& slot()
{
    static QPointer<QWidget> w;
    return w;
}

class VYTSoftwareUpdate : public QDialog {
public:
    explicit VYTSoftwareUpdate(QWidget* owner) : QDialog(owner)
    {
        using namespace vyt;
        setObjectName(QStringLiteral("VYTSoftwareUpdate"));
        setWindowTitle(QStringLiteral("MEVO OV - Update software"));
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                       Qt::WindowCloseButtonHint);
        setModal(false);
        setSizeGripEnabled(true);
        // A close that is let through deletes the window, and with it logic_; the slot pointer
        // then reads null.
        setAttribute(Qt::WA_DeleteOnClose);
        if (owner)
            setWindowIcon(owner->windowIcon());
        setMinimumSize(620, 430);
        resize(690, 540);

        // The positions given to control() only hold until layoutControls() runs at the end of the
        // constructor and places everything for the actual size.
        status_ = static_cast<QLabel*>(control(this, u"STATIC", u"", 0, 16, 14, 658, 66, idStatus));
        status_->setWordWrap(true);
        status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        notes_ = static_cast<QPlainTextEdit*>(control(
            this, u"EDIT", u"", esMultiLine | esReadOnly | wsVScroll | wsBorder | wsTabStop, 16, 86, 658, 300,
            idNotes));
        notes_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // No label stands beside them; a screen reader says what they are.
        notes_->setAccessibleName(QStringLiteral("Release notes"));
        startup_ = static_cast<QCheckBox*>(control(this, u"BUTTON", u"Do &not check for updates at startup",
                                                   bsAutoCheckBox | wsTabStop, 16, 394, 658, 24, idStartup));
        hint_ = static_cast<QLabel*>(control(this, u"STATIC",
                                             u"Use Help > Update software to check for updates manually\r\nor turn "
                                             u"this startup message back on.",
                                             0, 32, 420, 642, 34, idHint));
        // The text arrives with CR LF line breaks and is turned to LF, as windowText does for the
        // logic's texts.
        hint_->setText(hint_->text().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        hint_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        check_ = static_cast<QPushButton*>(
            control(this, u"BUTTON", u"&Check now", bsDefPushButton | wsTabStop, 16, 470, 125, 28, idCheck));
        install_ = static_cast<QPushButton*>(
            control(this, u"BUTTON", u"&Install update", wsTabStop, 402, 470, 150, 28, idInstall));
        later_ = static_cast<QPushButton*>(control(this, u"BUTTON", u"&Later", wsTabStop, 564, 470, 110, 28, idLater));
        // Install stays off until a check reports a newer version; the startup box starts from the
        // saved preference.
        install_->setEnabled(false);
        startup_->setChecked(updateDisabled());

        UpdateView view;
        view.status = [this](const std::string& t) { status_->setText(vytsettings::windowText(t)); };
        view.notes = [this](const std::string& t) { notes_->setPlainText(vytsettings::windowText(t).left(kNotesLimit)); };
        view.buttons = [this](bool check, bool install, bool later) {
            check_->setEnabled(check);
            install_->setEnabled(install);
            later_->setEnabled(later);
        };
        view.startupBox = [this](bool ticked) { startup_->setChecked(ticked); };
        view.destroy = [this] {
            hide();
            deleteLater();
        };
        // Posts the closure to the application object with a queued connection, so it runs later
        // on the event loop whichever thread calls it; with no application instance the closure is
        // dropped.
        const auto toUi = [](std::function<void()> f) {
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, std::move(f), Qt::QueuedConnection);
        };
        // The owner's native window id, cut to 32 bits, or 0 without an owner; the logic passes it
        // on when it hands a download over to the installer.
        logic_ = std::make_unique<UpdateDialog>(std::move(view), toUi,
                                                owner ? static_cast<uint32_t>(owner->winId()) : 0u);
        // The logic has reported nothing yet, so the starting texts are set here directly.
        status_->setText(vytsettings::windowText(UpdateDialog::initialStatus()));
        notes_->setPlainText(vytsettings::windowText(UpdateDialog::kInitialNotes));

        connect(check_, &QPushButton::clicked, this, [this] { logic_->checkNow(); });
        connect(install_, &QPushButton::clicked, this, [this] { logic_->installUpdate(); });
        connect(later_, &QPushButton::clicked, this, [this] { reject(); });
        // Only a click by the user saves the setting.
        connect(startup_, &QCheckBox::clicked, this, [this](bool ticked) { logic_->startupClicked(ticked); });
        layoutControls();
    }

    // Escape, the close box and Later: not while a check or download runs.
    void reject() override
    {
        if (logic_->closeAllowed())
            QDialog::reject();
    }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        // The close box: an ignored event leaves the window open.
        if (!logic_->closeAllowed()) {
            e->ignore();
            return;
        }
        QDialog::closeEvent(e);
    }

    void resizeEvent(QResizeEvent* e) override
    {
        QDialog::resizeEvent(e);
        layoutControls();
    }

private:
    // Worked example at the default 690 x 540: the notes box is 540 - 208 = 332 high, the startup
    // box sits at y 430 and the hint at 456, the buttons at y 498 with Install at x 402 and Later
    // at x 564, the same x values the constructor uses.
    void layoutControls()
    {
        const int w = width(), h = height();
        status_->setGeometry(16, 14, w - 32, 66);
        notes_->setGeometry(16, 86, w - 32, h - 122 - 86);
        startup_->setGeometry(16, h - 110, w - 32, 24);
        hint_->setGeometry(32, h - 84, w - 48, 34);
        check_->setGeometry(16, h - 42, 125, 28);
        install_->setGeometry(w - 288, h - 42, 150, 28);
        later_->setGeometry(w - 126, h - 42, 110, 28);
    }

    QLabel* status_;
    QPlainTextEdit* notes_;
    QCheckBox* startup_;
    QLabel* hint_;
    QPushButton* check_;
    QPushButton* install_;
    QPushButton* later_;
    std::unique_ptr<UpdateDialog> logic_;
};

} // namespace

// Null again once the window has been deleted.
QWidget* updateWindow() { return slot(); }

void updateShow(QWidget* owner)
{
    if (QWidget* open = slot()) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    // The slot is set right after construction, so a second call while this window lives only
    // brings it forward.
    auto* window = new VYTSoftwareUpdate(owner);
    slot() = window;
    vyt::placeBeside(window, owner, 24);
    window->show();
    window->findChild<QPushButton*>(QStringLiteral("vyt605"))->setFocus();
}

} // namespace vytupdate
