/*
 * Shows the device-settings dialog and hands its choices to settingsSet. The dialog holds either
 * two radio buttons for the PC clock as local time or UTC, or a drop-down of the intervals table.
 * On Set it passes the chosen index or the GMT choice, with a SettingsLink, to settingsSet, whose
 * progress callback enables the buttons and fills the status line. A QPointer in slot() tracks the
 * one open dialog, and a registration made at static initialisation plugs exists, raise and run
 * into settingsWindow().
 */
#include "extension/device/ui/device_settings_window.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include "extension/device/device_settings.h"
#include "extension/device/interval_setting.h"
#include "extension/device/settings_events.h"
#include "extension/host_bridge.h"
#include "extension/import/ui/window_helpers.h"

namespace vytsettings {

namespace {

// Being a QPointer, this reads null once the dialog is destroyed, which exists() and
// settingsDialog() rely on.
QPointer<QDialog>& slot()
{
    static QPointer<QDialog> w;
    return w;
}

// The length is the QString's count of UTF-16 units, so a character outside the basic plane keeps
// both halves.
std::u16string u16(const std::string& s)
{
    const QString q = QString::fromUtf8(s.c_str());
    return std::u16string(reinterpret_cast<const char16_t*>(q.utf16()), static_cast<std::size_t>(q.size()));
}

class SettingsDialog : public QDialog {
public:
    SettingsDialog(QWidget* owner, SettingsMode mode) : QDialog(owner), mode_(mode)
    {
        using namespace vyt;
        setObjectName(QStringLiteral("VYTDeviceSettings"));
        setWindowTitle(mode == SettingsMode::TimeDate ? QStringLiteral("MEVO OV - TIME/DATE")
                                                      : QStringLiteral("MEVO OV - Interval"));
        setFixedSize(520, 240);
        const DeviceState& d = device();
        control(this, u"STATIC", u16(deviceLabel(d.settingsKind, d.settingsPort)), 0, 16, 12, 480, 22, 100);
        if (mode == SettingsMode::TimeDate) {
            control(this, u"STATIC", u"Set the device clock(s) from the PC clock:", 0, 16, 42, 475, 24, 104);
            local_ = static_cast<QRadioButton*>(
                control(this, u"BUTTON", u"&LT - PC local time", bsAutoRadioButton | wsTabStop, 16, 75, 210, 24, 101));
            gmt_ = static_cast<QRadioButton*>(
                control(this, u"BUTTON", u"&GMT - UTC", bsAutoRadioButton | wsTabStop, 260, 75, 180, 24, 102));
            local_->setChecked(true);
        } else {
            QWidget* label = control(this, u"STATIC", u"Measuring interval:", 0, 16, 45, 155, 24, 104);
            list_ = static_cast<QComboBox*>(
                control(this, u"COMBOBOX", u"", cbsDropDownList | wsVScroll | wsTabStop, 175, 42, 290, 320, 101));
            for (const Interval& i : intervals)
                list_->addItem(QString::fromUtf8(i.label));
            // The control was made 320 high and is cut to the closed box's own height; the open
            // list shows every interval without scrolling, with the second one chosen.
            list_->setMaxVisibleItems(static_cast<int>(intervals.size()));
            list_->setGeometry(175, 42, 290, list_->sizeHint().height());
            list_->setCurrentIndex(1);
            labelFor(label, list_);
        }
        status_ = static_cast<QLabel*>(control(this, u"STATIC", u16(kIdleText), 0, 16, 112, 475, 35, 103));
        status_->setWordWrap(true);
        set_ = static_cast<QPushButton*>(
            control(this, u"BUTTON", u"&Set", bsDefPushButton | wsTabStop, 270, 158, 100, 28, 1));
        close_ = static_cast<QPushButton*>(control(this, u"BUTTON", u"Close", wsTabStop, 382, 158, 100, 28, 2));
        connect(set_, &QAbstractButton::clicked, this, [this] { onSet(); });
        connect(close_, &QAbstractButton::clicked, this, [this] { reject(); });
        set_->setFocus();
    }

    void reject() override
    {
        // Escape and Close both end here; while device().settingsBusy is set the dialog stays, and
        // closeEvent refuses the close box the same way.
        if (!device().settingsBusy)
            QDialog::reject();
    }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        if (device().settingsBusy)
            e->ignore();
        else
            QDialog::closeEvent(e);
    }

private:
    void onSet()
    {
        // A second click while an operation is marked busy starts nothing.
        if (device().settingsBusy)
            return;
        SettingsLink link;
        // Only one of the two controls exists: the index is -1 in TIME/DATE mode and gmt is false
        // in Interval mode.
        const int index = list_ ? list_->currentIndex() : -1;
        const bool gmt = gmt_ && gmt_->isChecked();
        // While busy is true, Set and Close are disabled; the text always goes to the status line.
        settingsSet(link, mode_, index, gmt, [this](bool busy, const char* text) {
            set_->setEnabled(!busy);
            close_->setEnabled(!busy);
            status_->setText(QString::fromUtf8(text));
        });
    }

    SettingsMode mode_;
    QRadioButton* local_ = nullptr;
    QRadioButton* gmt_ = nullptr;
    QComboBox* list_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* set_ = nullptr;
    QPushButton* close_ = nullptr;
};

// Runs when this file's statics are initialised, so settingsWindow() has its callbacks before any
// request comes.
const bool g_registered = [] {
    SettingsWindow& w = settingsWindow();
    w.exists = [] { return !slot().isNull(); };
    w.raise = [] {
        if (QDialog* d = slot()) {
            d->raise();
            d->activateWindow();
        }
    };
    w.run = [](VytObject mainWindow, int mode) {
        // The host's main window object is not a widget itself: its widget
        // comes through the host's window handle.
        const HostServices* h = vyt::host();
        // Without a main window or the host's windowHandle service, the dialog opens with no
        // owner.
        QWidget* owner = mainWindow && VYT_HOST_HAS(h, windowHandle)
                             ? qobject_cast<QWidget*>(static_cast<QObject*>(h->windowHandle(mainWindow)))
                             : nullptr;
        runSettingsDialog(owner, mode);
    };
    return true;
}();

} // namespace

QWidget* settingsDialog() { return slot(); }

void runSettingsDialog(QWidget* mainWindow, int mode)
{
    // A second request only brings the open dialog forward.
    if (slot()) {
        slot()->raise();
        return;
    }
    // Any mode other than 2 opens the Interval dialog.
    auto* dialog = new SettingsDialog(mainWindow, mode == 2 ? SettingsMode::TimeDate : SettingsMode::Interval);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    slot() = dialog;
    // Blocks in the dialog's own event loop until it closes; the main window is then brought back
    // to the front.
    dialog->exec();
    if (mainWindow) {
        mainWindow->raise();
        mainWindow->activateWindow();
    }
}

} // namespace vytsettings
