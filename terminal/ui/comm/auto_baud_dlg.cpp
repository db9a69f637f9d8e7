/*
 * Shows the probes of TdlgAutoBaudLogic as rows of a semicolon-delimited list with headers,
 * highlighting the rows the logic marks as found. A non-spontaneous show starts the logic and a
 * 100 ms timer that ticks it and redraws until the logic reports it is done. A click passes the
 * row to btnInstrClick, and a double click passes it to btnAuxClick, which accepts the dialog when
 * it returns true. Accepting and rejecting both end in done, which stops the timer and closes the
 * logic once; reject cancels the logic first.
 */
#include "terminal/ui/comm/auto_baud_dlg.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "terminal/ui/dialog_buttons.h"
#include "terminal/ui/tab_list.h"

namespace kvui {

FormVar<TdlgAutoBaud> dlgAutoBaud;

namespace {

// Converts as UTF-8 using the string's size, so the conversion does not stop at an embedded null
// byte.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

} // namespace

TdlgAutoBaud::TdlgAutoBaud(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TdlgAutoBaud");
    setWindowTitle(qs(TdlgAutoBaudLogic::Caption));
}

void TdlgAutoBaud::BuildContents()
{
    auto* lay = new QVBoxLayout(this);
    lbProbes = new HeaderListBox(this);
    lbProbes->setObjectName("lbProbes");
    lbProbes->setDelimiter(';');
    // The columns as designed, widened for this font where it is larger.
    const QFontMetrics fm(font());
    // The designed widths assume an average character width of 5 pixels. A font averaging 7 pixels
    // scales each width by 1.4, and a smaller font never shrinks them.
    const double scale = std::max(1.0, fm.averageCharWidth() / 5.0);
    std::vector<int> widths;
    for (int w : TdlgAutoBaudLogic::ColumnWidths())
        widths.push_back(static_cast<int>(w * scale));
    lbProbes->setSections(TdlgAutoBaudLogic::ColumnCaptions(), widths);
    int total = 0;
    for (int w : widths)
        total += w;
    // The minimum width is the sum of the scaled columns plus 24 pixels, and the minimum height is
    // twelve text lines.
    lbProbes->setMinimumSize(total + 24, fm.height() * 12);
    lay->addWidget(lbProbes, 1);

    const OkCancelButtons buttons = AddOkCancel(*this, *lay);
    OKBtn = buttons.ok;
    CancelBtn = buttons.cancel;
    // OK calls done directly, so the timer stops and the logic is closed.
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(Accepted); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    QListWidget* list = lbProbes->list();
    connect(list, &QListWidget::itemClicked, this, [this, list] {
        // The clicked row's index goes to the logic, and the list is redrawn to show the result.
        logic.btnInstrClick(list->currentRow());
        showRows();
    });
    connect(list, &QListWidget::itemDoubleClicked, this, [this, list] {
        if (logic.btnAuxClick(list->currentRow())) {
            showRows();
            OKBtn->click();
        }
    });
}

// Maps the dialog's result to mrOk or mrCancel.
int TdlgAutoBaud::ShowModal() { return exec() == Accepted ? mrOk : mrCancel; }

void TdlgAutoBaud::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (e->spontaneous())
        return;
    // shown_ records that the logic was started, so reject and done act on the logic only after a
    // show, and only once.
    shown_ = true;
    logic.FormShow();
    lbProbes->setRows(logic.Rows());
    Timer1->start();
}

void TdlgAutoBaud::Timer1Timer()
{
    // The timer stops when the logic's tick returns false, but that last tick still redraws.
    if (!logic.Timer1Timer())
        Timer1->stop();
    showRows();
}

void TdlgAutoBaud::showRows()
{
    QListWidget* list = lbProbes->list();
    const auto& rows = logic.Rows();
    // The list is rebuilt only when the row count changes, and the selected row is restored.
    // Otherwise texts are updated in place, which keeps the selection.
    if (list->count() != static_cast<int>(rows.size())) {
        const int current = list->currentRow();
        lbProbes->setRows(rows);
        list->setCurrentRow(current);
    }
    // FoundRowColour holds red in bits 16-23; for example 0x112233 gives red 0x11, green 0x22,
    // blue 0x33.
    const QColor found((TdlgAutoBaudLogic::FoundRowColour >> 16) & 0xFF,
                       (TdlgAutoBaudLogic::FoundRowColour >> 8) & 0xFF, TdlgAutoBaudLogic::FoundRowColour & 0xFF);
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        const QString text = qs(rows[static_cast<std::size_t>(i)]);
        if (item->text() != text)
            item->setText(text);
        if (logic.RowFound(i)) {
            item->setBackground(found);
            item->setForeground(Qt::black);
        } else {
            // Clearing both roles returns rows that are no longer found to the list's default
            // colours.
            item->setData(Qt::BackgroundRole, QVariant());
            item->setData(Qt::ForegroundRole, QVariant());
        }
    }
}

void TdlgAutoBaud::reject()
{
    // Cancel, Escape and the window's close alike.
    if (shown_)
        logic.CancelBtnClick();
    QDialog::reject();
}

void TdlgAutoBaud::done(int r)
{
    if (shown_) {
        shown_ = false;
        Timer1->stop();
        // FormClose receives the dialog's own address, as an integer, for both of its arguments.
        const auto self = reinterpret_cast<intptr_t>(static_cast<QObject*>(this));
        logic.FormClose(self, self);
        // A final redraw shows the rows as they stand after the logic closes.
        showRows();
    }
    QDialog::done(r);
}

} // namespace kvui
