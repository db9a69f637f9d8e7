#include "terminal/ui/progress/computing_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace kvdata;

namespace kvui {

FormVar<TComputing> Computing;

namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

bool isInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

} // namespace

TComputing::TComputing(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TComputing");
    setWindowTitle("Wait");
    setModal(false);
    ComputingProgress.SetView(this);
}

void TComputing::BuildContents()
{
    auto* lay = new QVBoxLayout(this);
    Label1 = new QLabel(qs(TComputingLogic::DefaultLabel), this);
    Label1->setObjectName("Label1");
    Label1->setMinimumWidth(fontMetrics().horizontalAdvance('0') * 40);
    lay->addWidget(Label1);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    lay->addWidget(ProgressBar1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setAutoDefault(false);
    row->addWidget(btnCancel);
    lay->addLayout(row);
    setFixedSize(sizeHint());
    connect(btnCancel, &QPushButton::clicked, this, [] { ComputingProgress.Cancel(); });
    UpdateComputing();
}

TComputing::~TComputing()
{
    ComputingProgress.SetView(nullptr);
    qApp->removeEventFilter(this);
}

void TComputing::ShowComputing()
{
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    show();
}

void TComputing::HideComputing()
{
    hide();
    QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(this);
}

void TComputing::UpdateComputing()
{
    // Before the controls are made there is nothing to fill: making them
    // fills them (the form is made when it is first shown, and shows the
    // work's own label from the start, never its design text).
    if (!Label1)
        return;
    Label1->setText(qs(ComputingProgress.Label()));
    const int64_t total = ComputingProgress.Total();
    if (total > 0) {
        // The bar counts in thousandths, so any total fits its range.
        ProgressBar1->setRange(0, 1000);
        ProgressBar1->setValue(static_cast<int>(ComputingProgress.Done() * 1000 / total));
    } else {
        ProgressBar1->setRange(0, 0);  // no known end
    }
    btnCancel->setEnabled(ComputingProgress.CanCancel());
}

void TComputing::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TComputing::closeEvent(QCloseEvent* e)
{
    if (ComputingProgress.Running()) {
        ComputingProgress.Cancel();
        e->ignore();
        return;
    }
    TStartupForm::closeEvent(e);
}

void TComputing::reject()
{
    if (ComputingProgress.Running())
        ComputingProgress.Cancel();
    else
        TStartupForm::reject();
}

bool TComputing::eventFilter(QObject* watched, QEvent* e)
{
    if (!isInput(e->type()))
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return e->type() == QEvent::Shortcut;  // menu and tool bar shortcuts wait
    // This form, and a question the work asks, take their input.
    const QWidget* top = widget->window();
    if (top == this || top->isModal() || top->windowType() == Qt::Popup)
        return false;
    return true;
}

} // namespace kvui
