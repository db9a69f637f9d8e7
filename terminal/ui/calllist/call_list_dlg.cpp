/*
 * Shows a call-list run whose work is done by TdlgCallListLogic. Attach creates the logic with
 * host callbacks that redraw the station list and the labels, and Execute marks it running before
 * showing the dialog modally. A non-spontaneous show starts the logic and two one-second timers:
 * the main timer ticks the scheduler and refreshes, and the watch timer ticks only while a call is
 * busy. A non-spontaneous hide stops both timers and ends the run. Every view method returns early
 * until the logic is attached and the controls are built.
 */
#include "terminal/ui/calllist/call_list_dlg.h"

#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/paths.h"
#include "terminal/ui/core/receive_state.h"
#include "terminal/ui/reader_names.h"

using namespace kvcomm;

namespace kvui {

FormVar<TdlgCallList> dlgCallList;
// Filled in when the commands are installed, and emptied when the main window is destroyed.
TCallListSettings CallListSettings;

TdlgCallList::TdlgCallList(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TdlgCallList");
    setWindowTitle("Call list");
}

void TdlgCallList::BuildContents()
{
    GroupBox1 = new QGroupBox("Immediate readout", this);
    GroupBox1->setObjectName("GroupBox1");
    lbStatus = new QListWidget(GroupBox1);
    lbStatus->setObjectName("lbStatus");
    lbStatus->setSelectionMode(QAbstractItemView::NoSelection);
    lbStatus->setMinimumSize(260, 160);
    lbStatus->setAccessibleName(GroupBox1->title());
    lblNextCall = new QLabel("Next call:", GroupBox1);
    lblNextCall->setObjectName("lblNextCall");
    lblStatus = new QLabel(GroupBox1);
    lblStatus->setObjectName("lblStatus");
    auto* inner = new QVBoxLayout(GroupBox1);
    inner->addWidget(lbStatus);
    inner->addWidget(lblNextCall);
    inner->addWidget(lblStatus);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CancelBtn);
    auto* top = new QVBoxLayout(this);
    top->addWidget(GroupBox1);
    top->addLayout(buttons);
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    // Each second the scheduler ticks and the view is refreshed. Once the run has stopped with
    // ModalResult 1, the dialog closes itself as accepted.
    connect(Timer1, &QTimer::timeout, this, [this] {
        if (!logic_)
            return;
        logic_->Timer1Timer();
        Refresh();
        if (!logic_->Running && logic_->ModalResult == 1 && isVisible())
            done(QDialog::Accepted);
    });
    WatchTimer = new QTimer(this);
    WatchTimer->setInterval(1000);
    connect(WatchTimer, &QTimer::timeout, this, [this] {
        // Ticks the scheduler only while Busy, so between calls it adds no extra ticks.
        if (logic_ && logic_->Busy)
            logic_->Timer1Timer();
    });
    // Cancel goes through reject, so the logic is cancelled before the window closes.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
}

TdlgCallList::~TdlgCallList() = default;

void TdlgCallList::Attach(MainWindowCore& core, TModemCommands& modem,
                          std::vector<calllist::TRegStationRec>& stations)
{
    logic_ = std::make_unique<TdlgCallListLogic>(core, modem, stations);
    logic_->Host.ShowStations = [this](int current) { ShowStations(current); };
    logic_->Host.Changed = [this] { Refresh(); };
    // The log of a run is kept when the program was started with AUTODOWNDEBUG.
    logic_->LogEnabled = AutoDownloadDebug;
    // The run's log, when enabled, is written to the user data folder.
    logic_->LogFolder = platform::userDataFolder();
}

int TdlgCallList::Execute()
{
    // Without Attach, the dialog is never shown and Rejected is returned.
    if (!logic_)
        return QDialog::Rejected;
    logic_->Running = true;
    // ModalResult is cleared so a result left from an earlier run does not close this one at its
    // first tick.
    logic_->ModalResult = 0;
    return exec();
}

void TdlgCallList::ShowStations(int current)
{
    if (!logic_ || !Built())
        return;
    lbStatus->clear();
    const auto& entries = logic_->Entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto* it = new QListWidgetItem(QString::fromStdString(entries[i].Code + " " +
                                                              CallStatusText(entries[i].Status)),
                                       lbStatus);
        // The colour is packed with red in the low byte; for example 0x0000FF gives red 255, green
        // 0, blue 0.
        const uint32_t c = CallStatusColour(entries[i].Status);
        it->setForeground(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        // Only the station being called is bold; a current of -1 marks none.
        if (static_cast<int>(i) == current) {
            QFont f = it->font();
            f.setBold(true);
            it->setFont(f);
        }
    }
}

void TdlgCallList::Refresh()
{
    if (!logic_ || !Built())
        return;
    const auto& l = *logic_;
    GroupBox1->setTitle(QString::fromStdString(l.GroupCaption));
    // The list is named by the group's title around it.
    lbStatus->setAccessibleName(GroupBox1->title());
    lblNextCall->setText(QString::fromStdString("Next call: " + l.NextCallText));
    lblStatus->setText(QString::fromStdString(l.Status));
    CancelBtn->setText(QString::fromStdString(l.CancelCaption));
    CancelBtn->setEnabled(l.CancelEnabled);
}

// The window's show and hide begin and end a run; a minimise and a restore
// (spontaneous events, from the window system) leave the run as it is.
void TdlgCallList::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Returns before FormShow and the timers, so a restore neither restarts the run nor starts a
    // second timer cycle.
    if (!logic_ || e->spontaneous())
        return;
    logic_->FormShow();
    Refresh();
    Timer1->start();
    WatchTimer->start();
}

void TdlgCallList::hideEvent(QHideEvent* e)
{
    if (!e->spontaneous()) {
        Timer1->stop();
        WatchTimer->stop();
        if (logic_)
            logic_->FormHide();
    }
    QDialog::hideEvent(e);
}

void TdlgCallList::reject()
{
    if (!logic_) {
        QDialog::reject();
        return;
    }
    logic_->CancelClick();
    // A call under way ends at its next wait; the window closes once the
    // tick that serves it has returned.
    if (logic_->Busy) {
        Refresh();
        // Each retry calls reject again, which repeats CancelClick and checks Busy again.
        QTimer::singleShot(200, this, [this] { reject(); });
        return;
    }
    // The window closes only once no call is busy.
    QDialog::reject();
}

} // namespace kvui
