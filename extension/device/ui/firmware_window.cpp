/*
 * Runs the firmware window. FirmwareDialog holds the check and update logic and drives the widgets
 * through the FirmwareDialogView callbacks set up in the constructor; the window forwards its
 * three buttons to it and asks it whether a job is busy before letting itself close. While a job
 * runs, an 80 ms timer repaints the sliding activity bar and refreshes the elapsed label from
 * elapsedText. firmwareShow keeps one window at a time through a QPointer, and opens none while a
 * device-settings operation is busy or the software update window is open.
 */
#include "extension/device/ui/firmware_window.h"

#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <memory>

#include "extension/device/device_state.h"
#include "extension/device/firmware_dialog.h"
#include "extension/device/ui/software_update_window.h"
#include "extension/device/ui/window_text.h"
#include "extension/import/ui/window_helpers.h"
#include "platform/prompt.h"

namespace vytfirmware {

namespace {

enum : int { idStatus = 501, idDetails = 502, idCheck = 504, idUpdate = 505, idClose = 506, idSupported = 507,
             idActivity = 508, idElapsed = 509 };

// The details box takes at most 262144 characters; longer text is cut at the end.
constexpr int kDetailsLimit = 262144;
constexpr int kActivityMs = 80;
const char kTitle[] = "MEVO OV - Firmware";
const char kBusyTitle[] = "MEVO OV - Firmware update in progress";

QPointer<QWidget>& slot()
{
    static QPointer<QWidget> w;
    return w;
}

// The activity bar: a fifth of its width in the highlight colour, sliding
// from left to right while a job runs.
class ActivityBar : public QWidget {
public:
    ActivityBar(QWidget* parent, const FirmwareDialog& logic) : QWidget(parent), logic_(logic)
    {
        setObjectName(QStringLiteral("vyt%1").arg(idActivity));
        setProperty("controlId", idActivity);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        if (!logic_.busy())
            return;
        // The milliseconds since the job's startTick go with the bar width to
        // FirmwareDialog::activity, which gives the lit span; an empty or reversed span paints
        // nothing.
        const auto [from, to] =
            FirmwareDialog::activity(static_cast<uint32_t>(vytsettings::tick() - logic_.startTick), width());
        if (to > from)
            p.fillRect(QRect(from, 0, to - from, height()), palette().color(QPalette::Highlight));
    }

private:
    // Refers to the window's FirmwareDialog, so the dialog logic has to exist before the bar is
    // made.
    const FirmwareDialog& logic_;
};

class VYTFirmwareUpdate : public QDialog {
public:
    explicit VYTFirmwareUpdate(QWidget* owner) : QDialog(owner)
    {
        using namespace vyt;
        setObjectName(QStringLiteral("VYTFirmwareUpdate"));
        setWindowTitle(QString::fromUtf8(kTitle));
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                       Qt::WindowCloseButtonHint);
        setSizeGripEnabled(true);
        // With an owner, only that window is blocked; with none, the whole application is.
        setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
        if (owner)
            setWindowIcon(owner->windowIcon());
        setMinimumSize(680, 490);
        resize(750, 570);

        // These callbacks use widget pointers that are still null here and are set further down,
        // so they work only once the constructor has finished.
        FirmwareDialogView view;
        view.status = [this](const std::string& t) { status_->setText(vytsettings::windowText(t)); };
        view.details = [this](const std::string& t) {
            details_->setPlainText(vytsettings::windowText(t).left(kDetailsLimit));
        };
        view.backup = [this](const std::string& t) { supported_->setText(vytsettings::windowText(t)); };
        view.job = [this](bool running, bool updating) { job(running, updating); };
        view.buttons = [this](bool check, bool update, bool close) {
            check_->setEnabled(check);
            update_->setEnabled(update);
            close_->setEnabled(close);
        };
        // Unlike job(false), completion leaves the elapsed label visible with its final text while
        // the bar is hidden.
        view.completed = [this](const std::string& t) {
            timer_->stop();
            activity_->hide();
            elapsed_->setText(vytsettings::windowText(t));
            setWindowTitle(QString::fromUtf8(kTitle));
        };
        // Made before activity_, because the bar keeps a reference to it.
        logic_ = std::make_unique<FirmwareDialog>(std::move(view), vytsettings::device().settingsMain);

        status_ = static_cast<QLabel*>(control(this, u"STATIC", u"", 0, 16, 14, 700, 76, idStatus));
        status_->setText(vytsettings::windowText(FirmwareDialog::kIntroStatus));
        details_ = static_cast<QPlainTextEdit*>(control(
            this, u"EDIT", u"", esMultiLine | esReadOnly | wsVScroll | wsBorder | wsTabStop, 16, 94, 700, 330,
            idDetails));
        details_->setPlainText(vytsettings::windowText(FirmwareDialog::introduction()));
        details_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // No label stands beside them; a screen reader says what they are.
        details_->setAccessibleName(QStringLiteral("Details and release notes"));
        supported_ = static_cast<QLabel*>(control(this, u"STATIC", u"", 0, 16, 440, 700, 58, idSupported));
        supported_->setText(vytsettings::windowText(FirmwareDialog::kSupported));
        activity_ = new ActivityBar(this, *logic_);
        // A first placement only; layoutControls at the end of the constructor sets the real
        // geometry.
        activity_->setGeometry(16, 92, 700, 18);
        elapsed_ = static_cast<QLabel*>(control(this, u"STATIC", u"", 0, 16, 116, 700, 46, idElapsed));
        check_ = static_cast<QPushButton*>(
            control(this, u"BUTTON", u"&Check firmware", bsDefPushButton | wsTabStop, 16, 482, 155, 28, idCheck));
        update_ = static_cast<QPushButton*>(
            control(this, u"BUTTON", u"&Update device", wsTabStop, 430, 482, 165, 28, idUpdate));
        close_ = static_cast<QPushButton*>(control(this, u"BUTTON", u"&Close", wsTabStop, 610, 482, 106, 28, idClose));
        for (QLabel* l : {status_, supported_, elapsed_}) {
            l->setWordWrap(true);
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
        activity_->hide();
        elapsed_->hide();
        // Stays disabled until FirmwareDialog enables it through the buttons callback.
        update_->setEnabled(false);

        timer_ = new QTimer(this);
        timer_->setInterval(kActivityMs);
        connect(timer_, &QTimer::timeout, this, [this] { tick(); });
        connect(check_, &QPushButton::clicked, this, [this] { logic_->check(); });
        connect(update_, &QPushButton::clicked, this, [this] { logic_->update(); });
        connect(close_, &QPushButton::clicked, this, [this] { reject(); });
        layoutControls();
    }

    ~VYTFirmwareUpdate() override { timer_->stop(); }

    // Escape, the close box and Close: not while a job runs.
    void reject() override
    {
        if (!logic_->busy())
            QDialog::reject();
    }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        if (logic_->busy()) {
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
    void job(bool running, bool updating)
    {
        if (running) {
            check_->setEnabled(false);
            update_->setEnabled(false);
            close_->setEnabled(false);
            // Only an update switches to the busy title; a check keeps the plain one.
            setWindowTitle(QString::fromUtf8(updating ? kBusyTitle : kTitle));
            activity_->show();
            elapsed_->show();
            timer_->start();
            // tick() fills the elapsed label at once rather than after the first 80 ms, and
            // repaint() paints now instead of queueing the paint.
            tick();
            repaint();
            return;
        }
        timer_->stop();
        activity_->hide();
        elapsed_->hide();
        setWindowTitle(QString::fromUtf8(kTitle));
    }

    void tick()
    {
        activity_->update();
        elapsed_->setText(vytsettings::windowText(logic_->elapsedText(vytsettings::tick())));
    }

    void layoutControls()
    {
        // Every control follows the window's size: at the default 750 by 570, the controls are 718
        // wide, details runs from y 168 for 274 pixels, the supported text starts at 454 and the
        // buttons at 526, with Close at x 628 ending 16 pixels from the right edge and Update at x
        // 448.
        const int w = width(), h = height();
        status_->setGeometry(16, 14, w - 32, 76);
        activity_->setGeometry(16, 92, w - 32, 18);
        elapsed_->setGeometry(16, 116, w - 32, 46);
        details_->setGeometry(16, 168, w - 32, h - 296);
        supported_->setGeometry(16, h - 116, w - 32, 58);
        check_->setGeometry(16, h - 44, 155, 28);
        update_->setGeometry(w - 137 - 165, h - 44, 165, 28);
        close_->setGeometry(w - 122, h - 44, 106, 28);
    }

    std::unique_ptr<FirmwareDialog> logic_;
    QLabel* status_ = nullptr;
    QPlainTextEdit* details_ = nullptr;
    QLabel* supported_ = nullptr;
    ActivityBar* activity_ = nullptr;
    QLabel* elapsed_ = nullptr;
    QPushButton* check_ = nullptr;
    QPushButton* update_ = nullptr;
    QPushButton* close_ = nullptr;
    QTimer* timer_ = nullptr;
};

} // namespace

QWidget* firmwareWindow() { return slot(); }

void firmwareShow(QWidget* owner)
{
    // An open window is only brought forward.
    if (QWidget* open = slot()) {
        open->raise();
        open->activateWindow();
        return;
    }
    // Nothing opens while a device-settings operation runs.
    if (vytsettings::device().settingsBusy)
        return;
    // The two windows are never open together: the software update window is brought forward and
    // the user is told to close it first.
    if (QWidget* update = vytupdate::updateWindow()) {
        update->raise();
        update->activateWindow();
        platform::Message m;
        m.text = "Close the software update window before opening device firmware.";
        m.caption = kTitle;
        m.icon = platform::Icon::Warning;
        platform::prompt().ask(m);
        return;
    }
    auto* window = new VYTFirmwareUpdate(owner);
    slot() = window;
    vyt::placeBeside(window, owner, 24);
    // Focus starts on Check firmware, found by its object name.
    window->findChild<QPushButton*>(QStringLiteral("vyt504"))->setFocus();
    window->exec();
    // There is no delete-on-close here: the window is deleted once exec() returns, which also
    // turns slot() null.
    delete window;
    if (owner) {
        owner->raise();
        owner->activateWindow();
    }
}

} // namespace vytfirmware
