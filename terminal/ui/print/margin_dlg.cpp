/*
 * Builds and runs the page-setup dialog: four margin edits with step buttons, two boxes for
 * printing graphs, a printer set-up button and a sheet preview. BuildContents creates the widgets
 * once. Each showing reads the printer's page metrics and refills the widgets from the main
 * window's settings, where a margin is stored as ten times its centimetre value. Both boxes write
 * their setting as soon as they are clicked. OK takes the edited margins and saves everything to
 * the settings store.
 */
#include "terminal/ui/print/margin_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "terminal/data/helpers.h"
#include "terminal/data/settings_keys.h"
#include "terminal/ui/core/changed_edits.h"
#include "terminal/ui/dialog_buttons.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/print/page_setup.h"
#include "terminal/ui/print/pdf_paper_dlg.h"
#include "terminal/ui/reader_names.h"

using namespace kvdata;

namespace kvui {

FormVar<TMarginDlg> MarginDlg;

namespace {

// Paints only a white sheet centred in the box, sized by the dialog's PreviewSize, so it follows
// the portrait box when repainted.
class PagePreview : public QWidget {
public:
    PagePreview(TMarginDlg* dlg, QWidget* parent) : QWidget(parent), dlg_(dlg) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QSize s = dlg_->PreviewSize();
        p.fillRect(QRect((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height()), Qt::white);
    }

private:
    TMarginDlg* dlg_;
};

// Null while the main form does not exist; each caller checks before touching the settings.
MainSettings* settings() { return Form1 ? &Form1->core.Settings : nullptr; }

} // namespace

TMarginDlg::TMarginDlg(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("MarginDlg");
    setWindowTitle("Page setup");
}

void TMarginDlg::BuildContents()
{
    auto* top = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* grid = new QGridLayout;
    // Row i is edge index i; its step buttons pass Tag i + 1, which fits SpinClick's 1..4 range.
    for (int i = 0; i < 4; ++i) {
        lblEdge[i] = new QLabel(this);
        edEdge[i] = new QLineEdit(this);
        edEdge[i]->setObjectName(QString("edMargin%1").arg(i + 1));
        edEdge[i]->setFixedWidth(60);
        btnUp[i] = new QToolButton(this);
        btnUp[i]->setArrowType(Qt::UpArrow);
        btnDown[i] = new QToolButton(this);
        btnDown[i]->setArrowType(Qt::DownArrow);
        // The edits take the height of the step buttons.
        edEdge[i]->setFixedHeight(btnUp[i]->sizeHint().height());
        connect(btnUp[i], &QToolButton::clicked, this, [this, i] { SpinClick(i + 1, true); });
        connect(btnDown[i], &QToolButton::clicked, this, [this, i] { SpinClick(i + 1, false); });
        grid->addWidget(lblEdge[i], i, 0);
        grid->addWidget(edEdge[i], i, 1);
        grid->addWidget(btnUp[i], i, 2);
        grid->addWidget(btnDown[i], i, 3);
        grid->addWidget(new QLabel("cm", this), i, 4);
    }
    row->addLayout(grid);
    PaintBoxPage = new PagePreview(this, this);
    PaintBoxPage->setObjectName("PaintBoxPage");
    PaintBoxPage->setFixedSize(120, 120);
    row->addWidget(PaintBoxPage);
    top->addLayout(row);
    chkPortrait = new QCheckBox("Print graphs in portrait format", this);
    chkSingle = new QCheckBox("Print graphs on two pages", this);
    top->addWidget(chkPortrait);
    top->addWidget(chkSingle);
    auto* printerBtn = new QPushButton("&Printer", this);
    printerBtn->setObjectName("btnPrinter");
    top->addWidget(printerBtn, 0, Qt::AlignLeft);
    connect(chkPortrait, &QCheckBox::clicked, this, [this] { PortraitClick(); });
    connect(chkSingle, &QCheckBox::clicked, this, [this] {
        if (MainSettings* s = settings())
            s->GraphSingle = chkSingle->isChecked();
    });
    // After either set-up dialog, the page setup is re-applied to the main form and the metrics
    // are re-read, so later steps use the new paper.
    connect(printerBtn, &QPushButton::clicked, this, [this] {
        // Qt's page set-up serves installed printers only; the PDF output
        // where none is installed has a set-up of its own.
        if (MainPrinter().outputFormat() == QPrinter::NativeFormat) {
            QPageSetupDialog dlg(&MainPrinter(), this);
            dlg.exec();
        } else {
            TPdfPaperDlg dlg(MainPrinter(), this);
            dlg.exec();
        }
        if (Form1)
            ApplyPageSetup(*Form1, MainPrinter());
        metrics_ = PageMetrics(MainPrinter());
    });
    const OkCancelButtons b = AddOkCancel(*this, *top);
    connect(b.ok, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    renewLabels();
}

void TMarginDlg::showEvent(QShowEvent* e)
{
    FormShow();
    QDialog::showEvent(e);
}

void TMarginDlg::FormShow()
{
    // Read before the early return, so the step buttons have metrics even without settings.
    metrics_ = PageMetrics(MainPrinter());
    const MainSettings* s = settings();
    if (!s)
        return;
    chkPortrait->setChecked(s->GraphPortrait);
    chkSingle->setChecked(s->GraphSingle);
    renewLabels();
    for (int i = 0; i < 4; ++i) {
        // A stored 25 shows as "2.5"; shown_ keeps that exact text so OKBtnClick can tell an edit
        // the user left alone.
        shown_[i] = FormatFixed(s->Margins[i] / 10, 1);
        edEdge[i]->setText(QString::fromStdString(shown_[i]));
    }
}

void TMarginDlg::renewLabels()
{
    static const char* portrait[4] = {"Left:", "Right:", "Top:", "Bottom:"};
    // Without portrait graphs the edges are named as on a turned sheet: index 0 is labelled
    // Bottom, 1 Top, 2 Left and 3 Right.
    static const char* turned[4] = {"Bottom:", "Top:", "Left:", "Right:"};
    const bool p = chkPortrait->isChecked();
    for (int i = 0; i < 4; ++i) {
        lblEdge[i]->setText(p ? portrait[i] : turned[i]);
        // The edge's field and its up and down buttons are named by its label.
        LabelFor(lblEdge[i], edEdge[i]);
        NamePart(btnUp[i], lblEdge[i]->text(), "up");
        NamePart(btnDown[i], lblEdge[i]->text(), "down");
    }
}

void TMarginDlg::SpinClick(int Tag, bool Up)
{
    // Any other Tag is ignored.
    if (Tag < 1 || Tag > 4)
        return;
    QLineEdit* ed = edEdge[Tag - 1];
    // The edge's unprintable width, divided by 10 as the margins are, goes to StepMarginText
    // together with the current text.
    ed->setText(QString::fromStdString(StepMarginText(ed->text().toStdString(), Up, Unprintable(metrics_, Tag - 1) / 10)));
}

void TMarginDlg::PortraitClick()
{
    if (MainSettings* s = settings())
        s->GraphPortrait = chkPortrait->isChecked();
    if (Form1)
        ApplyPageSetup(*Form1, MainPrinter());
    renewLabels();
    PaintBoxPage->update();
}

QSize TMarginDlg::PreviewSize() const
{
    const int w = PaintBoxPage->width();
    // A box 120 wide gives 84, so the sheet is 84 by 120 in portrait and 120 by 84 otherwise.
    const int narrow = static_cast<int>(std::lround(0.7 * w));
    return chkPortrait->isChecked() ? QSize(narrow, w) : QSize(w, narrow);
}

void TMarginDlg::OKBtnClick()
{
    MainSettings* s = settings();
    if (s) {
        for (int i = 0; i < 4; ++i) {
            // A value comes back only when the text differs from shown_; text that is not a number
            // parses to NaN and is skipped, so typing "3" stores 30 while "abc" keeps the old
            // margin.
            const auto typed = ChangedValue(edEdge[i]->text().toStdString(), shown_[i], [](const std::string& text) {
                return StrToFloatAny(text, std::nan(""));
            });
            if (typed && !std::isnan(*typed))
                s->Margins[i] = *typed * 10;
        }
        s->GraphPortrait = chkPortrait->isChecked();
        s->GraphSingle = chkSingle->isChecked();
        // s is non-null only when Form1 exists, so Form1 can be dereferenced here.
        if (platform::RegistryIniFile* st = Form1->core.SettingsStore.get()) {
            for (int i = 0; i < 4; ++i)
                Write(*st, settings::MarginsEdges, MarginText(s->Margins[i]), i);
            Write(*st, settings::SettingsGraphPortrait, s->GraphPortrait);
            Write(*st, settings::SettingsGraphSingle, s->GraphSingle);
        }
    }
    // The dialog closes even when some margin text was not taken.
    accept();
}

} // namespace kvui
