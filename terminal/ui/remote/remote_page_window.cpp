/*
 * Connects the main window's remote-station page to a TRemotePage and to the TQrTCPread read-out
 * that this object owns. The constructor creates the read-out and routes its broadcast, change and
 * poll callbacks to the form, the station list and the live graph. It then loads alert parameters
 * and stations, wires buttons, context menu and timer, filters the form's and the list's events,
 * and starts the page. The page calls back through the TRemotePageView methods for rows, lamp,
 * label, dialogs and imports. The destructor unhooks the callbacks and the live graph's pointer
 * before freeing the read-out.
 */
#include "terminal/ui/remote/remote_page_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "platform/trace.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/remote/alert_setup_dlg.h"
#include "terminal/ui/remote/edit_stn_dlg.h"
#include "terminal/ui/remote/live_graph_dlg.h"

using namespace kvcomm;

namespace kvui {

// Set by the constructor; the destructor clears it only while it still points at that object.
TRemotePageWindow* RemotePage = nullptr;

namespace {

constexpr uint32_t kStatusBarColour = 0xC8D0D4;  // the lamp's colour while no station is read

} // namespace

// page_ is given *readOut_, so readOut_ must be declared before page_ for the read-out to exist by
// then.
TRemotePageWindow::TRemotePageWindow(TForm1& form, const std::string& folder)
    : QObject(&form),
      form_(form),
      readOut_(std::make_unique<TQrTCPread>()),
      page_(*readOut_, *this, folder.empty() ? TQrTCPread::StationFileFolder() : folder)
{
    setObjectName("RemotePage");
    RemotePage = this;
    ProgramClosing = false;  // a new main window

    TQrTCPread& c = *readOut_;
    TForm1* f = &form;
    // Captures the form rather than this, so broadcasts go straight to the main window.
    c.OnBroadcast = [f](int32_t code) { f->BroadcastState(code); };
    c.OnChange = [this] { page_.RefreshStationList(); };
    c.OnPolled = [this] { RefreshLiveGraph(); };
    // Alert parameters load before the stations. An empty folder means the default station folder,
    // the same choice given to page_.
    c.LoadAlertParameters();
    c.LoadStations(folder.empty() ? TQrTCPread::StationFileFolder() : folder);

    connect(form.btAdd, &QPushButton::clicked, this, [this] { page_.btAddClick(); });
    connect(form.btRemove, &QPushButton::clicked, this, [this] { page_.btRemoveClick(); });
    connect(form.btEdit, &QPushButton::clicked, this, [this] { page_.btEditClick(); });
    connect(form.btReadAllNow, &QPushButton::clicked, this, [this] { page_.btReadAllNowClick(); });
    connect(form.btTCPalerts, &QPushButton::clicked, this, [this] { page_.btTCPalertsClick(); });
    QListWidget* list = form.lbTcpRead->list();
    // Mouse presses on a list arrive at its viewport, so that is what is filtered.
    list->viewport()->installEventFilter(this);
    fitColumns();
    // A header lays out its last section while it paints; the rows follow
    // after the paint, as refreshing them paints the station label at once.
    connect(form.lbTcpRead->header(), &QHeaderView::sectionResized, this, [this] { page_.RefreshStationList(); },
            Qt::QueuedConnection);

    PopupMenu1 = new QMenu(list);
    PopupMenu1->setObjectName("PopupMenu1");
    Viewgraph1 = PopupMenu1->addAction("View graph");
    Viewgraph1->setObjectName("Viewgraph1");
    connect(Viewgraph1, &QAction::triggered, this, [this] { page_.Viewgraph1Click(); });
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The page decides whether the menu appears and what its one item says and whether it is
    // enabled; with visible false nothing pops up.
    connect(list, &QListWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
        const TRemotePage::TPopupItem item = page_.PopupMenu1Popup();
        if (!item.visible)
            return;
        Viewgraph1->setText(QString::fromStdString(item.caption));
        Viewgraph1->setEnabled(item.enabled);
        PopupMenu1->popup(list->viewport()->mapToGlobal(at));
    });

    // Lets eventFilter see the form's Close event.
    form.installEventFilter(this);
    // The page starts before the timer whose ticks call into it.
    page_.Start();
    connect(form.Timer2, &QTimer::timeout, this, [this] { page_.Timer2Timer(); });
    form.Timer2->start();
}

TRemotePageWindow::~TRemotePageWindow()
{
    // The window's widgets may be gone already: nothing here touches them.
    if (RemotePage == this)
        RemotePage = nullptr;
    // Cleared so nothing the read-out does while shutting down calls into this object or the form.
    readOut_->OnBroadcast = nullptr;
    readOut_->OnChange = nullptr;
    readOut_->OnPolled = nullptr;
    // The live graph may outlive this page; its pointer is cleared only if it refers to this
    // read-out, which is freed next.
    if (dlgLiveGraph && dlgLiveGraph.Form()->logic.ReadOut == readOut_.get())
        dlgLiveGraph.Form()->logic.ReadOut = nullptr;
    readOut_.reset();  // the workers get at most 3 s to end
    // Restores the wait cursor that FormCloseQuery set, only when a close set it and it is still
    // in place.
    if (ProgramClosing && QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

TRemotePageWindow* InstallRemotePage(TForm1& form, const std::string& folder)
{
    // The object's QObject parent is the form, so Qt deletes it with the form; the pointer is only
    // returned to the caller.
    return new TRemotePageWindow(form, folder);
}

// The columns start at their design widths, widened where the window's font
// would cut a date or a type short.
void TRemotePageWindow::fitColumns()
{
    // Each listed section must fit its widest text plus 12 pixels of padding. Sections that are
    // already wide enough are never shrunk.
    QHeaderView* header = form_.lbTcpRead->header();
    const QFontMetrics fm(form_.lbTcpRead->list()->font());
    const std::pair<int, const char*> widest[] = {
        {3, "Q61(r)"}, {4, "Active"}, {5, "8888.88.88 88:88"}, {6, "ReadCURR"}, {7, "8888.88.88 88:88"}};
    for (const auto& [section, text] : widest) {
        const int need = fm.horizontalAdvance(QString::fromLatin1(text)) + 12;
        if (header->sectionSize(section) < need)
            header->resizeSection(section, need);
    }
}

// ---- events ------------------------------------------------------------------------

bool TRemotePageWindow::eventFilter(QObject* watched, QEvent* e)
{
    // A Close only starts the shutdown; returning false lets the form handle the close as usual.
    if (watched == &form_) {
        if (e->type() == QEvent::Close)
            FormCloseQuery();
        return false;
    }
    if (e->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(e);
        QListWidget* list = form_.lbTcpRead->list();
        QHeaderView* header = form_.lbTcpRead->header();
        const QPoint p = m->position().toPoint();
        const int row = list->indexAt(p).row();
        // Right edge of section 1 in viewport coordinates. If section 1 starts at 20 and is 16
        // wide, a press at x 36 or less counts as on the indicator.
        const int indicatorRight = header->sectionViewportPosition(1) + header->sectionSize(1);
        // row is -1 when the press is below the last row; the page gets that value as is.
        page_.lbTcpReadMouseDown(row, m->button() == Qt::RightButton, p.x() <= indicatorRight);
    } else if (e->type() == QEvent::MouseButtonDblClick) {
        // The double click is about the row under the mouse.
        const int row = form_.lbTcpRead->list()->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint()).row();
        if (row >= 0)
            selectRow(row);
        page_.lbTcpReadDblClick();
        // The double click is consumed, so the list's own double-click handling does not run.
        return true;
    }
    return false;
}

// The window is about to close: every wait of the read-out and of the links ends.
void TRemotePageWindow::FormCloseQuery()
{
    // Only the first close request acts; later ones return at once.
    if (ProgramClosing)
        return;
    ProgramClosing = true;
    // Marks all three links aborted so their pending waits end.
    form_.core.InstComm.SetAborted();
    form_.core.AuxComm.SetAborted();
    form_.core.TCPlogComm.SetAborted();
    // The wait cursor stays until the destructor restores it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

// ---- TRemotePageView -----------------------------------------------------------------

std::vector<std::string> TRemotePageWindow::rows() const
{
    return form_.lbTcpRead->rows();
}

void TRemotePageWindow::setRows(const std::vector<std::string>& rows)
{
    form_.lbTcpRead->setRows(rows);
}

int TRemotePageWindow::selectedRow() const
{
    return form_.lbTcpRead->list()->currentRow();
}

void TRemotePageWindow::selectRow(int row)
{
    form_.lbTcpRead->list()->setCurrentRow(row);
}

void TRemotePageWindow::setLamp(uint32_t bgr)
{
    form_.Shape3->setColour(bgr);
}

void TRemotePageWindow::setLampIdle()
{
    form_.Shape3->setColour(kStatusBarColour);
}

std::string TRemotePageWindow::stationLabel() const
{
    return form_.lblActiveStn->text().toStdString();
}

void TRemotePageWindow::setStationLabel(const std::string& text)
{
    form_.lblActiveStn->setText(QString::fromStdString(text));
    // repaint() paints at once, so the label is visible even while the caller keeps the event loop
    // busy.
    form_.lblActiveStn->repaint();
}

bool TRemotePageWindow::readOutVisible() const
{
    // The read-out counts as visible while the TCP tool button is shown.
    return form_.ToolButtonShown(form_.sbtnTCP);
}

void TRemotePageWindow::broadcast(int value)
{
    form_.BroadcastState(value);
}

void TRemotePageWindow::enableStationButtons(bool enable)
{
    form_.EnableStationButtons(enable);
}

bool TRemotePageWindow::stationButtonsEnabled() const
{
    // The station buttons' state is judged from btEdit alone.
    return form_.btEdit->isEnabled();
}

bool TRemotePageWindow::editStation(int mode, int index)
{
    // Created once and reused, so its logic keeps state between showings; the read-out, mode and
    // index are set again on each call.
    if (!DlgEditStn)
        DlgEditStn = new TDlgEditStn(&form_);
    DlgEditStn->logic.ReadOut = readOut_.get();
    DlgEditStn->logic.EditMode = mode;
    DlgEditStn->logic.StationIndex = index;
    return DlgEditStn->ShowModal();
}

void TRemotePageWindow::alertSetup()
{
    if (!dlgAlertSetup)
        dlgAlertSetup = new TdlgAlertSetup(&form_);
    dlgAlertSetup->logic.ReadOut = readOut_.get();
    dlgAlertSetup->ShowModal();
}

// ---- the live graph of stations -------------------------------------------------------

void TRemotePageWindow::RefreshLiveGraph()
{
    // A hidden graph is not refreshed.
    if (dlgLiveGraph.Visible())
        dlgLiveGraph->RefreshAll();
}

void TRemotePageWindow::closeLiveGraph()
{
    if (dlgLiveGraph.Visible())
        dlgLiveGraph->close();
}

void TRemotePageWindow::viewGraph(const std::vector<int32_t>& stations)
{
    if (!dlgLiveGraph)
        dlgLiveGraph = new TdlgLiveGraph(&form_);
    dlgLiveGraph->logic.ReadOut = readOut_.get();
    // Each requested station is added to the logic and its slot is built before the window is
    // shown and raised.
    for (const int32_t i : stations)
        dlgLiveGraph->AddStation(i);
    dlgLiveGraph->show();
    dlgLiveGraph->raise();
}

bool TRemotePageWindow::importStationPath(const std::string& path)
{
    // Returns false when the main window supplies no handler for this import.
    if (!form_.commands.importStationPath)
        return false;
    form_.commands.importStationPath(path);
    return true;
}

bool TRemotePageWindow::importStationFile(const std::string& folder, const std::string& prefix,
                                          const std::string& ext, const std::string& kind)
{
    if (!form_.commands.importStationFile)
        return false;
    form_.commands.importStationFile(folder, prefix, ext, kind);
    return true;
}

bool TRemotePageWindow::canImport() const
{
    // Importing counts as possible only when both handlers are present.
    return static_cast<bool>(form_.commands.importStationFile) && static_cast<bool>(form_.commands.importStationPath);
}

} // namespace kvui
