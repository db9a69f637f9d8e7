/*
 * Runs the series selection dialog as a Qt window over the TSelectDlg rules object held in
 * `logic`. Execute asks logic to Show, then fills the combo box and check boxes from logic with
 * their signals blocked and runs the dialog modally. Each user action (choosing a series, clicking
 * the mask box, typing, stepping or leaving a spin edit) goes to logic first. showSpins then
 * copies logic's spin values and list index back into the widgets. Both the closed combo box and
 * its popup rows draw a row's text piece by piece at the column stops that setTabStops derives
 * from the header labels.
 */
#include "terminal/ui/views/select_dlg.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QVBoxLayout>

#include <climits>

#include "terminal/data/selection.h"
#include "terminal/ui/dialog_buttons.h"
#include "terminal/ui/reader_names.h"

using namespace kvdata;

namespace kvui {

// The form's destructor clears this when it points at that form, so the variable is not left
// pointing at a destroyed dialog.
FormVar<TSelectDlgForm> SelectDlg;

namespace {

constexpr int kTextInset = 6;  // where a row's text starts inside the list

// The byte length is passed explicitly, so the conversion reads exactly s.size() bytes.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// Paints a series row in the tab stops of the combo box.
class SeriesRowDelegate : public QStyledItemDelegate {
public:
    explicit SeriesRowDelegate(TSeriesComboBox* box) : QStyledItemDelegate(box), box_(box) {}

    // The style draws the item's background and selection with the text removed, and the row is
    // then drawn piece by piece at the x positions from box_->Tabs.Layout. Each piece is measured
    // with the painter's font.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const std::string row = opt.text.toStdString();
        // Without clearing the text, the style would also draw the whole row once, unaligned and
        // under the tabbed pieces.
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
        p->save();
        p->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        p->setBrush(Qt::NoBrush);
        // After this shift, the layout's x positions count from the item's left edge, the same
        // origin the tab stops were placed from.
        p->translate(opt.rect.left(), 0);
        TTabList tabs = box_->Tabs;
        QRect r(0, opt.rect.top(), opt.rect.width(), opt.rect.height());
        const QFontMetrics fm(p->font());
        // This centres the text line in the item. For example, an item 20 px high with a 16 px
        // font moves the text down 2 px, and the baseline then lies ascent below the top.
        p->translate(0, (opt.rect.height() - fm.height()) / 2);
        for (const auto& s : tabs.Layout(row, [&](const std::string& t) { return fm.horizontalAdvance(qs(t)); }))
            p->drawText(s.x, r.top() + fm.ascent(), qs(s.text));
        // This undoes the pen, brush and both translations, so the next item the view paints
        // starts from the unshifted painter.
        p->restore();
    }

private:
    TSeriesComboBox* box_;
};

} // namespace

TSeriesComboBox::TSeriesComboBox(QWidget* parent) : QComboBox(parent)
{
    setObjectName("ComboBox1");
    // The delegate is parented to the box, so Qt deletes it with the box.
    setItemDelegate(new SeriesRowDelegate(this));
}

// The closed box is drawn the same way as the popup rows. The frame and arrow are drawn with an
// empty current text, and the row is then written in tab pieces, clipped to the edit field so that
// a long row cannot spill over the arrow.
void TSeriesComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const std::string row = opt.currentText.toStdString();
    opt.currentText.clear();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    p.setClipRect(field);
    p.setPen(palette().color(QPalette::Text));
    const QFontMetrics fm(font());
    // This centres one text line in the edit field and puts the baseline ascent below that line's
    // top.
    const int baseline = field.top() + (field.height() - fm.height()) / 2 + fm.ascent();
    for (const auto& s : Tabs.Layout(row, [&](const std::string& t) { return fm.horizontalAdvance(qs(t)); }))
        p.drawText(s.x, baseline, qs(s.text));
}

TSelSpinEdit::TSelSpinEdit(TSelectDlgForm& form, TSelectDlg::TSpin which, QWidget* parent)
    : QSpinBox(parent), form_(form), which_(which)
{
    // The selection rules clamp; the edit takes whatever is typed meanwhile.
    setRange(INT_MIN + 1, INT_MAX);
    setKeyboardTracking(true);
    // Each keystroke's text goes to the form and on to logic.TextChanged, and the value logic
    // settles on comes back through showSpins.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) { form_.SpinTyped(which_, t); });
}

// The base stepBy is not called, so an arrow click changes nothing itself. For example, a value of
// 10 with one step up asks logic for 11, and showSpins then shows whatever logic decided.
void TSelSpinEdit::stepBy(int steps)
{
    form_.SpinButton(which_, value() + steps);
}

void TSelSpinEdit::keyPressEvent(QKeyEvent* e)
{
    // Only keys that produce text count as a key press for logic; navigation keys, which have
    // empty text, and Return or Enter do not. Every key then still gets the spin box's normal
    // handling.
    if (!e->text().isEmpty() && e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter)
        form_.SpinKey(which_);
    QSpinBox::keyPressEvent(e);
}

void TSelSpinEdit::focusOutEvent(QFocusEvent* e)
{
    // The spin box finishes its own focus-out handling first, and only then does logic judge the
    // edit that was left.
    QSpinBox::focusOutEvent(e);
    form_.SpinLeft(which_);
}

TSelectDlgForm::TSelectDlgForm(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TSelectDlg");
    setWindowTitle(Caption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

// Lays out a framed grid: header labels, the series list, a spacer, the spin labels, the three
// spin edits and the two check boxes. OK and Cancel sit below the frame. The signals are connected
// only after every widget exists.
void TSelectDlgForm::BuildContents()
{
    auto* outer = new QVBoxLayout(this);
    auto* frame = new QFrame(this);
    frame->setObjectName("Bevel1");
    frame->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(frame);
    grid->setVerticalSpacing(4);

    // Column labels over the list, where its rows put their columns.
    auto* heads = new QWidget(frame);
    const QFontMetrics fm(font());
    const char* names[6] = {"Ser", "First", "Last", "Count", "Date", "Time"};
    for (int i = 0; i < 6; ++i) {
        colLabels_[i] = new QLabel(names[i], heads);
        // Each label gets its text's size here, before setTabStops receives the labels to place
        // the columns.
        colLabels_[i]->adjustSize();
    }
    ComboBox1 = new TSeriesComboBox(frame);
    // This must come after ComboBox1 and the labels exist, because it writes ComboBox1->Tabs and
    // passes colLabels_.
    setTabStops();
    heads->setFixedHeight(fm.height() + 2);
    grid->addWidget(heads, 0, 0, 1, 3);
    grid->addWidget(ComboBox1, 1, 0, 1, 3);

    auto* firstLabel = new QLabel("First", frame);
    auto* lastLabel = new QLabel("Last", frame);
    auto* countLabel = new QLabel("Count", frame);
    SpinFirst = new TSelSpinEdit(*this, TSelectDlg::spFirst, frame);
    SpinFirst->setObjectName("SpinFirst");
    SpinLast = new TSelSpinEdit(*this, TSelectDlg::spLast, frame);
    SpinLast->setObjectName("SpinLast");
    SpinCount = new TSelSpinEdit(*this, TSelectDlg::spCount, frame);
    SpinCount->setObjectName("SpinCount");
    grid->addItem(new QSpacerItem(1, 8), 2, 0);
    grid->addWidget(firstLabel, 3, 0);
    grid->addWidget(lastLabel, 3, 1);
    grid->addWidget(countLabel, 3, 2);
    grid->addWidget(SpinFirst, 4, 0);
    grid->addWidget(SpinLast, 4, 1);
    grid->addWidget(SpinCount, 4, 2);
    // The list is named by the column labels over it, the spin edits by theirs.
    NameByColumns(ComboBox1, {names, names + 6});
    LabelFor(firstLabel, SpinFirst);
    LabelFor(lastLabel, SpinLast);
    LabelFor(countLabel, SpinCount);
    CheckBoxUpCast = new QCheckBox("Up-cast", frame);
    CheckBoxUpCast->setObjectName("CheckBoxUpCast");
    // The caption set here is replaced in Execute, first by MaskCaption() and then by
    // logic.MaskText once Show has run.
    cbMask0Depth = new QCheckBox(qs(logic.MaskText), frame);
    cbMask0Depth->setObjectName("cbMask0Depth");
    grid->addWidget(CheckBoxUpCast, 5, 0, 1, 3);
    grid->addWidget(cbMask0Depth, 6, 0, 1, 3);
    outer->addWidget(frame);
    const OkCancelButtons b = AddOkCancel(*this, *outer, "&OK", "&Cancel");
    OKBtn = b.ok;
    CancelBtn = b.cancel;
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    // A reject of the dialog by any route reaches logic as Cancel.
    connect(this, &QDialog::rejected, this, [this] { logic.Cancel(); });
    // activated fires only on a user choice, so the programmatic setCurrentIndex calls in
    // showSpins and Execute do not re-enter here.
    connect(ComboBox1, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
        logic.ChooseSeries(i);
        showSpins();
    });
    connect(cbMask0Depth, &QCheckBox::clicked, this, [this](bool on) {
        logic.ClickMask(on);
        showSpins();
    });
    // The up-cast flag is written straight into logic and does not change the spins, so no
    // showSpins follows.
    connect(CheckBoxUpCast, &QCheckBox::toggled, this, [this](bool on) { logic.UpCast = on; });
}

void TSelectDlgForm::setTabStops()
{
    // The row's text starts kTextInset into the box; the labels stand 2
    // pixels right of their columns' edges.
    const QFontMetrics fm(font());
    const int gap = fm.horizontalAdvance(QStringLiteral("00"));
    // The combo box's minimum width is the x that PlaceSeriesColumns returns, plus three "00"
    // widths and one "0000" width. Its height is one text line with leading plus 12 px, so a 16 px
    // font with no leading gives 28.
    const int x = PlaceSeriesColumns(ComboBox1->Tabs, colLabels_, fm, kTextInset, 2) + 3 * gap;
    ComboBox1->setMinimumWidth(x + fm.horizontalAdvance(QStringLiteral("0000")));
    ComboBox1->setFixedHeight(fm.height() + fm.leading() + 8 + 4);
}

TSelSpinEdit* TSelectDlgForm::spin(TSelectDlg::TSpin which) const
{
    switch (which) {
    case TSelectDlg::spFirst: return SpinFirst;
    case TSelectDlg::spLast: return SpinLast;
    // spCount and any other value both give SpinCount.
    default: return SpinCount;
    }
}

void TSelectDlgForm::showSpins()
{
    for (auto which : {TSelectDlg::spFirst, TSelectDlg::spLast, TSelectDlg::spCount}) {
        const auto& e = logic.Spins[which];
        TSelSpinEdit* s = spin(which);
        // A number being typed stays as the user has it.
        if (e.Typing && s->hasFocus())
            continue;
        // The blocker silences the spin box's own signals while logic's value is written back.
        QSignalBlocker block(s);
        s->setValue(e.Value);
    }
    // The list index is written only when it differs, which avoids a needless repaint of the box.
    if (ComboBox1->currentIndex() != logic.ListIndex) {
        QSignalBlocker block(ComboBox1);
        ComboBox1->setCurrentIndex(logic.ListIndex);
    }
}

void TSelectDlgForm::SpinTyped(TSelectDlg::TSpin which, const QString& text)
{
    logic.TextChanged(which, text.toStdString());
    showSpins();
}

void TSelectDlgForm::SpinButton(TSelectDlg::TSpin which, int value)
{
    logic.ButtonClick(which, value);
    showSpins();
}

void TSelectDlgForm::SpinLeft(TSelectDlg::TSpin which)
{
    // A focus-out counts only while logic reports the dialog as shown.
    if (!logic.Shown)
        return;
    logic.Leave(which);
    showSpins();
}

bool TSelectDlgForm::Execute(bool HideCancel)
{
    cbMask0Depth->setText(qs(MaskCaption()));
    // When Show fails, the dialog never opens and the caller gets false.
    if (!logic.Show())
        return false;
    cbMask0Depth->setText(qs(logic.MaskText));
    {
        // The signals are blocked so that filling the list and setting the boxes from logic does
        // not run the handlers that write back into logic.
        QSignalBlocker b1(ComboBox1), b2(cbMask0Depth), b3(CheckBoxUpCast);
        ComboBox1->clear();
        for (const std::string& row : logic.Rows)
            ComboBox1->addItem(qs(row));
        ComboBox1->setCurrentIndex(logic.ListIndex);
        cbMask0Depth->setChecked(logic.Mask0Depth);
        CheckBoxUpCast->setChecked(logic.UpCast);
    }
    showSpins();
    CancelBtn->setVisible(!HideCancel);
    ComboBox1->setFocus();
    const int result = exec();
    // The Cancel button is hidden for this run only, so the next Execute starts with it visible
    // again.
    CancelBtn->setVisible(true);
    return result == QDialog::Accepted;
}

void TSelectDlgForm::OKBtnClick()
{
    // A number typed just before OK counts as if its edit had been left.
    for (auto which : {TSelectDlg::spFirst, TSelectDlg::spLast, TSelectDlg::spCount})
        if (logic.Spins[which].Typing)
            logic.Leave(which);
    // Ok runs after the pending edits are left, so it sees their final values.
    logic.Ok();
    accept();
}

TSelectDlgForm::~TSelectDlgForm()
{
    if (SelectDlg == this)
        SelectDlg = nullptr;
}

} // namespace kvui
