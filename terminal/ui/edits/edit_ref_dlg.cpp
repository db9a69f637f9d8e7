/*
 * Lists each series of the loaded set under the columns Ser, First, Last, Count, Date and Time,
 * and lets the user change one series' start with six spin boxes. FormShow copies RefTable into
 * WorkTable, and the list and spins work only on that copy. The copy reaches the data only through
 * ApplyStartTimes on OK. Switching rows stores the spins into the old series and loads the new
 * one. loading_ silences the list's row signal while code rewrites or reselects rows.
 */
#include "terminal/ui/edits/edit_ref_dlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/prompt.h"
#include "terminal/data/edits/series_edits.h"
#include "terminal/data/meas_store.h"
#include "terminal/ui/dialog_buttons.h"
#include "terminal/ui/reader_names.h"

using namespace kvdata;

namespace kvui {

FormVar<TEditRefDlg> EditRefDlg;

namespace {

constexpr int kTextInset = 2;  // room before the first column inside the list

// Paints a series row at the dialog's column stops. The stops are relative
// to the labels' row; the row is painted shifted by where the list's
// viewport stands from it, so each column stays under its label.
class SeriesRowDelegate : public QStyledItemDelegate {
public:
    SeriesRowDelegate(const TEditRefDlg& dlg, QObject* parent) : QStyledItemDelegate(parent), dlg_(dlg) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QWidget* view = option.widget ? static_cast<const QAbstractItemView*>(option.widget)->viewport()
                                            : nullptr;
        const QWidget* heads = dlg_.Label1 ? dlg_.Label1->parentWidget() : nullptr;
        // The labels' row minus the viewport's left edge, both in dialog coordinates; for example
        // labels at x 10 and viewport at x 12 give −2, moving the text 2 pixels left so the stops
        // stay under the labels. Without a view or labels the shift is 0.
        const int shift = view && heads ? heads->mapTo(&dlg_, QPoint(0, 0)).x() - view->mapTo(&dlg_, QPoint(0, 0)).x()
                                        : 0;
        PaintTabRow(*p, option, dlg_.Tabs, index.data().toString().toStdString(), shift);
    }

    // Rows of the font's height and its leading, as wide as their columns reach.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QFontMetrics fm(option.font);
        auto width = [&](const std::string& t) { return fm.horizontalAdvance(QString::fromStdString(t)); };
        int right = 0;
        // The width is the furthest right edge of any laid-out piece, its stop plus its text's
        // advance.
        for (const auto& s : dlg_.Tabs.Layout(index.data().toString().toStdString(), width))
            right = std::max(right, s.x + width(s.text));
        return {right, fm.height() + std::max(0, fm.leading())};
    }

private:
    const TEditRefDlg& dlg_;
};

} // namespace

TEditRefDlg::TEditRefDlg(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TEditRefDlg");
    setWindowTitle("Edit starting time");
}

void TEditRefDlg::BuildContents()
{
    auto* lay = new QVBoxLayout(this);
    heads_ = new QWidget(this);
    QLabel** labels[6] = {&Label1, &Label2, &Label3, &Label4, &Label5, &Label6};
    const char* captions[6] = {"Ser", "First", "Last", "Count", "Date", "Time"};
    // adjustSize sizes each label to its text now, because placeColumns measures the label edges.
    for (int i = 0; i < 6; ++i) {
        *labels[i] = new QLabel(captions[i], heads_);
        (*labels[i])->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        (*labels[i])->adjustSize();
    }
    lay->addWidget(heads_);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setUniformItemSizes(true);
    ListBox1->setItemDelegate(new SeriesRowDelegate(*this, ListBox1));
    NameByColumns(ListBox1, {captions, captions + 6});
    lay->addWidget(ListBox1, 1);
    // placeColumns needs the sized labels and the list's frame, so it runs only after both exist.
    placeColumns();
    auto* grid = new QGridLayout;
    QSpinBox** spins[] = {&SpinYear, &SpinMonth, &SpinDay, &SpinHour, &SpinMinute, &SpinSec};
    const char* names[] = {"SpinYear", "SpinMonth", "SpinDay", "SpinHour", "SpinMinute", "SpinSec"};
    const char* spinLabels[] = {"Year", "Month", "Day", "Hour", "Minute", "Sec"};
    // Day's upper bound of 31 is only a start; SpinMonthChange narrows it to the chosen month.
    const int lo[] = {0, 1, 1, 0, 0, 0}, hi[] = {99, 12, 31, 23, 59, 59};
    for (int i = 0; i < 6; ++i) {
        *spins[i] = new QSpinBox(this);
        (*spins[i])->setObjectName(names[i]);
        (*spins[i])->setRange(lo[i], hi[i]);
        auto* label = new QLabel(spinLabels[i], this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 7));
        LabelFor(label, *spins[i]);
        grid->addWidget(label, 0, i);
        grid->addWidget(*spins[i], 1, i);
    }
    lay->addLayout(grid);
    auto buttons = AddOkCancel(*this, *lay);
    connect(buttons.ok, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) { ListBox1Click(row); });
    connect(SpinMonth, &QSpinBox::valueChanged, this, [this] { SpinMonthChange(); });
    // A change of year re-checks the day limit only while the month is 2.
    connect(SpinYear, &QSpinBox::valueChanged, this, [this] {
        if (SpinMonth->value() == 2)
            SpinMonthChange();
    });
    resize(480, 360);
}

void TEditRefDlg::placeColumns()
{
    // The labels stand where the widest numbers, date and time a series
    // shows end or begin; the stops are taken from their edges: the four
    // numbers end at the right edges of "Ser" .. "Count", the date and the
    // time begin at the left edges of "Date" and "Time".
    const QFontMetrics fm(font());
    // Two zeros' width of spare room after the last column.
    const int gap = fm.horizontalAdvance(QStringLiteral("00"));
    QLabel* const labels[6] = {Label1, Label2, Label3, Label4, Label5, Label6};
    // Stops begin inside the list's frame plus kTextInset, and the returned x is taken as the
    // width the columns reach.
    const int x = PlaceSeriesColumns(Tabs, labels, fm, ListBox1->frameWidth() + kTextInset, 0);
    int high = 0;
    for (QLabel* l : labels)
        high = std::max(high, l->height());
    // The labels sit in heads_ without a layout, so its height is fixed to the tallest one.
    heads_->setFixedHeight(high);
    // The scroll bar's width is added so it does not cover the last column when it appears.
    ListBox1->setMinimumWidth(x + gap + ListBox1->frameWidth() + ListBox1->verticalScrollBar()->sizeHint().width());
}

void TEditRefDlg::FormShow()
{
    // Copies entries 0..RefCount, RefCount + 1 in all, so WorkTable[i] is series i; entry 0 is
    // never listed or edited.
    WorkTable.assign(RefTable, RefTable + RefCount + 1);
    CurrentSeries = 1;
    FillSeriesList();
    // The first row is selected with the signal ignored, and LoadSpins then fills the spins from
    // series 1.
    loading_ = true;
    ListBox1->setCurrentRow(0);
    loading_ = false;
    LoadSpins();
}

void TEditRefDlg::FillSeriesList()
{
    loading_ = true;
    // The selected row survives the refill if it still exists; clearing emits row changes, which
    // loading_ makes ListBox1Click skip.
    const int keep = ListBox1->currentRow();
    ListBox1->clear();
    for (int32_t i = 1; i < int32_t(WorkTable.size()); ++i)
        ListBox1->addItem(QString::fromStdString(SeriesStartRow(WorkTable, i, MeasCount)));
    if (keep >= 0 && keep < ListBox1->count())
        ListBox1->setCurrentRow(keep);
    loading_ = false;
}

void TEditRefDlg::ListBox1Click(int row)
{
    // Rows count from 0 and series from 1, so row 2 is series 3. Clicking the current series does
    // nothing.
    if (loading_ || row < 0 || row + 1 == CurrentSeries)
        return;
    // The spins are stored before CurrentSeries moves, or the edits would land in the new series.
    // The list is rebuilt so the old row shows its new time, then the row is reselected with the
    // signal ignored.
    StoreSpins();
    CurrentSeries = row + 1;
    LoadSpins();
    FillSeriesList();
    loading_ = true;
    ListBox1->setCurrentRow(row);
    loading_ = false;
}

void TEditRefDlg::LoadSpins()
{
    if (CurrentSeries < 1 || CurrentSeries >= int32_t(WorkTable.size()))
        return;
    const TRefRecord& r = WorkTable[CurrentSeries];
    SpinYear->setValue(r.Year);
    SpinMonth->setValue(r.Month);
    // The maximum goes back to 31 before the day is set, so the previous month's limit cannot clip
    // it; SpinMonthChange then narrows it again.
    SpinDay->setMaximum(31);
    SpinDay->setValue(r.Day);
    SpinHour->setValue(r.Hour);
    SpinMinute->setValue(r.Min);
    SpinSec->setValue(r.Sec);
    SpinMonthChange();
}

void TEditRefDlg::StoreSpins()
{
    if (CurrentSeries < 1 || CurrentSeries >= int32_t(WorkTable.size()))
        return;
    TRefRecord& r = WorkTable[CurrentSeries];
    r.Year = uint8_t(SpinYear->value());
    r.Month = uint8_t(SpinMonth->value());
    r.Day = uint8_t(SpinDay->value());
    r.Hour = uint8_t(SpinHour->value());
    r.Min = uint8_t(SpinMinute->value());
    r.Sec = uint8_t(SpinSec->value());
}

void TEditRefDlg::SpinMonthChange()
{
    // The day is lowered to the limit before the maximum shrinks; for example day 31 with a limit
    // of 30 becomes 30.
    const int limit = MonthDayLimit(uint8_t(SpinYear->value()), SpinMonth->value());
    if (SpinDay->value() > limit)
        SpinDay->setValue(limit);
    SpinDay->setMaximum(limit);
}

void TEditRefDlg::OKBtnClick()
{
    // The series on show is stored first so its spins are saved too. On a failed write the dialog
    // stays open with the edits kept in WorkTable.
    StoreSpins();
    std::string why;
    if (!ApplyStartTimes(WorkTable, &why)) {
        platform::showError("Could not write " + MeasFileBase + ".KV5\r" + why);
        return;
    }
    accept();
}

} // namespace kvui
