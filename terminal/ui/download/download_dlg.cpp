/*
 * The window of the download read-out: four stacked pages driven by the dialog logic object. Each
 * button, the 100 ms timer and the session's Changed hook call into logic; Refresh then redraws
 * from logic.View(). Any result other than mrNone closes the dialog through closeWith. The
 * closing_ flag keeps a result from closing the dialog twice, and lets reject pass straight
 * through once done has begun. showEvent resets the page and starts the timer; done stops the
 * timer and tells the logic that the dialog has closed.
 */
#include "terminal/ui/download/download_dlg.h"
#include "terminal/ui/reader_names.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/trace.h"

using namespace kvcomm;

namespace kvui {

FormVar<TDownloadDlg> DownloadDlg;

namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.c_str()); }

// The Delphi-style page order of Notebook1.
int pageIndex(TDownloadPage p)
{
    // Maps each page to its stack index, which follows the order BuildContents adds the pages in.
    switch (p) {
    case TDownloadPage::Default: return 0;
    case TDownloadPage::Ekstra: return 1;
    case TDownloadPage::EndPos: return 2;
    case TDownloadPage::Oppringt: return 3;
    }
    // Reached only for a value outside the enumeration, which then shows the Default page.
    return 0;
}

} // namespace

TDownloadDlg::TDownloadDlg(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TDownloadDlg");
    setWindowTitle("Download");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Until the controls exist there is nothing to show; they show the
    // session's state when they are made and shown.
    logic.Session.Host.Changed = [this] {
        if (Built())
            Refresh();
    };
}

void TDownloadDlg::BuildContents()
{
    auto* lay = new QVBoxLayout(this);
    // A fixed-size constraint makes the dialog take the layout's size hint, so showPage can grow
    // or shrink it to fit the page shown.
    lay->setSizeConstraint(QLayout::SetFixedSize);
    Notebook1 = new QStackedWidget(this);
    Notebook1->setObjectName("Notebook1");
    Notebook1->addWidget(buildDefaultPage());
    Notebook1->addWidget(buildEkstraPage());
    Notebook1->addWidget(buildEndPosPage());
    Notebook1->addWidget(buildOppringtPage());
    lay->addWidget(Notebook1);
    showPage(0);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    // Each tick advances the logic, redraws the dialog and closes it once Tick returns a result.
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] {
        const int r = logic.Tick();
        Refresh();
        if (r != mrNone)
            closeWith(r);
    });
}

// Clears the hook that captures this, so the session cannot call Refresh on a dialog that is being
// destroyed.
TDownloadDlg::~TDownloadDlg() { logic.Session.Host.Changed = nullptr; }

QWidget* TDownloadDlg::buildDefaultPage()
{
    Panel1 = new QWidget(Notebook1);
    Panel1->setObjectName("Panel1");
    auto* lay = new QHBoxLayout(Panel1);
    sbtnStartInstr = new QToolButton(Panel1);
    sbtnStartInstr->setObjectName("sbtnStartInstr");
    sbtnStartInstr->setToolTip("Start instrument");
    sbtnStartInstr->hide();
    auto* labels = new QVBoxLayout;
    LabelAction = new QLabel("Receiveing masurement number", Panel1);
    LabelAction->setObjectName("LabelAction");
    LabelAction->setMinimumWidth(240);
    LabelRead = new QLabel(Panel1);
    LabelRead->setObjectName("LabelRead");
    QFont big = LabelRead->font();
    // Scales the label font by 1.6; a 9-point font becomes 14.4 points.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    LabelRead->setFont(big);
    // Reserves one line of the large font, so the label keeps its height while it is still empty.
    LabelRead->setMinimumHeight(QFontMetrics(big).height());
    labels->addWidget(LabelAction);
    labels->addWidget(LabelRead);
    sbtnMgraph = new QToolButton(Panel1);
    sbtnMgraph->setObjectName("sbtnMgraph");
    sbtnMgraph->setToolTip("Multigraph");
    // Stays hidden until Refresh sets it from the view's MgraphVisible.
    sbtnMgraph->hide();
    CancelBtn = new QPushButton("Cancel", Panel1);
    CancelBtn->setObjectName("CancelBtn");
    StopBtn = new QPushButton("&Stop", Panel1);
    StopBtn->setObjectName("StopBtn");
    StopBtn->setToolTip("Stop the read-out and keep what has arrived");
    lay->addWidget(sbtnStartInstr);
    lay->addLayout(labels, 1);
    lay->addWidget(sbtnMgraph);
    lay->addWidget(CancelBtn);
    lay->addWidget(StopBtn);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(StopBtn, &QPushButton::clicked, this, [this] { StopBtnClick(); });
    return Panel1;
}

QWidget* TDownloadDlg::buildEndPosPage()
{
    Panel3 = new QWidget(Notebook1);
    Panel3->setObjectName("Panel3");
    auto* grid = new QGridLayout(Panel3);
    // The heading spans all four columns of the coordinate rows below it.
    grid->addWidget(new QLabel("End position:", Panel3), 0, 0, 1, 4);
    auto edit = [&](const char* name, int width) {
        auto* e = new QLineEdit(Panel3);
        e->setObjectName(name);
        e->setMaximumWidth(width);
        return e;
    };
    EditLatDeg2 = edit("EditLatDeg2", 50);
    EditLatMin2 = edit("EditLatMin2", 80);
    EditLatNS2 = edit("EditLatNS2", 30);
    EditLongDeg2 = edit("EditLongDeg2", 50);
    EditLongMin2 = edit("EditLongMin2", 80);
    EditLongEW2 = edit("EditLongEW2", 30);
    auto* latitude = new QLabel("Latitude:", Panel3);
    auto* longitude = new QLabel("Longitude:", Panel3);
    NameCoordinate(latitude, EditLatDeg2, EditLatMin2, EditLatNS2);
    NameCoordinate(longitude, EditLongDeg2, EditLongMin2, EditLongEW2);
    grid->addWidget(latitude, 1, 0);
    grid->addWidget(EditLatDeg2, 1, 1);
    grid->addWidget(EditLatMin2, 1, 2);
    grid->addWidget(EditLatNS2, 1, 3);
    grid->addWidget(longitude, 2, 0);
    grid->addWidget(EditLongDeg2, 2, 1);
    grid->addWidget(EditLongMin2, 2, 2);
    grid->addWidget(EditLongEW2, 2, 3);
    OkBtn3 = new QPushButton("OK", Panel3);
    OkBtn3->setObjectName("OkBtn3");
    CancelBtn3 = new QPushButton("Cancel", Panel3);
    CancelBtn3->setObjectName("CancelBtn3");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn3);
    buttons->addWidget(CancelBtn3);
    grid->addLayout(buttons, 3, 0, 1, 4);
    connect(OkBtn3, &QPushButton::clicked, this, [this] { OkBtn3Click(); });
    connect(CancelBtn3, &QPushButton::clicked, this, [this] { CancelBtn3Click(); });
    return Panel3;
}

QWidget* TDownloadDlg::buildOppringtPage()
{
    Panel4 = new QWidget(Notebook1);
    Panel4->setObjectName("Oppringt");
    auto* grid = new QGridLayout(Panel4);
    auto label = [this](const char* name, const char* text) {
        auto* l = new QLabel(text, Panel4);
        l->setObjectName(name);
        return l;
    };
    lblCallStatus = label("lblCallStatus", "Waiting for call");
    QFont bold = lblCallStatus->font();
    bold.setBold(true);
    lblCallStatus->setFont(bold);
    lblNumber = label("lblNumber", "NA");
    lblName = label("lblName", "NA");
    lblTime = label("lblTime", "NA");
    grid->addWidget(lblCallStatus, 0, 0, 1, 3);
    grid->addWidget(label("Label7", "Last station called:"), 1, 0, 1, 3);
    grid->addWidget(lblNumber, 2, 0);
    grid->addWidget(lblName, 2, 1);
    grid->addWidget(lblTime, 2, 2);
    // Column 1 holds the station name; it takes the spare width and at least 160 pixels.
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(1, 160);
    BitBtn2 = new QPushButton("&Stop", Panel4);
    BitBtn2->setObjectName("BitBtn2");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn2);
    grid->addLayout(buttons, 3, 0, 1, 3);
    // This page's Stop runs the same logic.Stop as StopBtn on the default page.
    connect(BitBtn2, &QPushButton::clicked, this, [this] { StopBtnClick(); });
    return Panel4;
}

void TDownloadDlg::showPage(int page)
{
    // The dialog is as large as the page it shows.
    for (int i = 0; i < Notebook1->count(); ++i)
        Notebook1->widget(i)->setSizePolicy(i == page ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                            i == page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    // QStackedLayout leaves pages with an Ignored policy out of its size hint, so only the current
    // page sets the size.
    Notebook1->setCurrentIndex(page);
    // The stack is adjusted first, then the dialog, so the dialog is sized from the stack's new
    // hint.
    Notebook1->adjustSize();
    adjustSize();
}

void TDownloadDlg::Refresh()
{
    const TDownloadDlgView v = logic.View();
    const int page = pageIndex(v.Page);
    // Page-entry work runs only when the page changes. Refresh runs every 100 ms, and refilling
    // the edits on every tick would overwrite what the user is typing.
    if (Notebook1->currentIndex() != page) {
        showPage(page);
        if (v.Page == TDownloadPage::Ekstra)
            fillEkstraPage();
        if (v.Page == TDownloadPage::EndPos) {
            const TGpsPanel& p = logic.Session.EndPosEdits;
            EditLatDeg2->setText(qs(p.LatDeg));
            EditLatMin2->setText(qs(p.LatMin));
            EditLatNS2->setText(qs(p.LatNS));
            EditLongDeg2->setText(qs(p.LonDeg));
            EditLongMin2->setText(qs(p.LonMin));
            EditLongEW2->setText(qs(p.LonEW));
        }
    }
    // Unlike the fill above, the typed header is redrawn on every refresh while this page is
    // showing.
    if (v.Page == TDownloadPage::Ekstra)
        showTypedHeader();
    LabelAction->setText(qs(v.Action));
    LabelRead->setText(qs(v.Read));
    StopBtn->setEnabled(v.StopEnabled);
    CancelBtn->setEnabled(v.CancelEnabled);
    sbtnMgraph->setVisible(v.MgraphVisible);
    // An empty session caption falls back to "Download".
    setWindowTitle(logic.Session.Caption.empty() ? QString("Download") : qs(logic.Session.Caption));
}

void TDownloadDlg::showEvent(QShowEvent* e)
{
    // Cleared so that a dialog shown again can close again.
    closing_ = false;
    showPage(0);
    // The logic is told first, so the first Refresh and timer tick already see the state that
    // Shown sets.
    logic.Shown();
    Refresh();
    Timer1->start();
    QDialog::showEvent(e);
    // A read-out that ended as it began (an error page over HTTP) closes at once.
    if (const int r = logic.ResultDue(); r != mrNone)
        QTimer::singleShot(0, this, [this, r] { closeWith(r); });
}

// Accepted maps to mrOK; every other way out maps to mrCancel.
int TDownloadDlg::Execute() { return exec() == QDialog::Accepted ? mrOK : mrCancel; }

void TDownloadDlg::closeWith(int result)
{
    // Later results are ignored, for example when a timer tick and a button both return one, and
    // so are results for a dialog that is not showing.
    if (closing_ || !isVisible())
        return;
    closing_ = true;
    done(result == mrOK ? QDialog::Accepted : QDialog::Rejected);
}

void TDownloadDlg::done(int result)
{
    // Every close path reaches this point: closeWith, accept, and the QDialog::reject passed
    // through below. Each one stops the timer and informs the logic.
    Timer1->stop();
    logic.Closed();
    // Set here as well, so a reject that arrives during or after closing goes straight to
    // QDialog::reject instead of back to the logic.
    closing_ = true;
    QDialog::done(result);
}

void TDownloadDlg::reject()
{
    // Escape and the close box cancel the read-out; while it cannot be
    // cancelled (a live log) the dialog stays. On the typed header's page
    // they are the page's Cancel.
    if (closing_) {
        QDialog::reject();
        return;
    }
    // Widget 1 is the Ekstra page; while its first tab is current, Escape goes to that tab's own
    // Cancel.
    if (Notebook1->currentWidget() == Notebook1->widget(1) && PageControl1->currentIndex() == 0) {
        CancelBtn2Click();
        return;
    }
    // CloseAsked may return mrNone, in which case the dialog stays open.
    const int r = logic.CloseAsked();
    Refresh();
    if (r != mrNone)
        closeWith(r);
}

void TDownloadDlg::StopBtnClick()
{
    const int r = logic.Stop();
    Refresh();
    if (r != mrNone)
        closeWith(r);
}

void TDownloadDlg::CancelBtnClick()
{
    const int r = logic.Cancel();
    Refresh();
    if (r != mrNone)
        closeWith(r);
}

void TDownloadDlg::OkBtn3Click()
{
    // The end position is read from the edits and passed whole; the logic decides whether it is
    // accepted.
    TGpsPanel p;
    p.LatDeg = EditLatDeg2->text().toStdString();
    p.LatMin = EditLatMin2->text().toStdString();
    p.LatNS = EditLatNS2->text().toStdString();
    p.LonDeg = EditLongDeg2->text().toStdString();
    p.LonMin = EditLongMin2->text().toStdString();
    p.LonEW = EditLongEW2->text().toStdString();
    const int r = logic.EndPosOk(p);
    Refresh();
    if (r != mrNone)
        closeWith(r);
}

void TDownloadDlg::CancelBtn3Click()
{
    // Whether cancelling the end position closes the dialog depends only on the result the logic
    // returns.
    const int r = logic.EndPosCancel();
    Refresh();
    if (r != mrNone)
        closeWith(r);
}

} // namespace kvui
