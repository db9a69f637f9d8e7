#include "terminal/ui/edits/edit_ref_dlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/prompt.h"
#include "terminal/data/edits/series_edits.h"
#include "terminal/data/meas_store.h"
#include "terminal/ui/dialog_buttons.h"

using namespace kvdata;

namespace kvui {

FormVar<TEditRefDlg> EditRefDlg;

TEditRefDlg::TEditRefDlg(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TEditRefDlg");
    setWindowTitle("Edit starting time");
}

void TEditRefDlg::BuildContents()
{
    auto* lay = new QVBoxLayout(this);
    auto* heads = new QLabel("Ser\tFirst\tLast\tCount\tDate\t\tTime", this);
    lay->addWidget(heads);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    QFont mono("Monospace");
    mono.setStyleHint(QFont::TypeWriter);
    ListBox1->setFont(mono);
    lay->addWidget(ListBox1, 1);
    auto* grid = new QGridLayout;
    QSpinBox** spins[] = {&SpinYear, &SpinMonth, &SpinDay, &SpinHour, &SpinMinute, &SpinSec};
    const char* names[] = {"SpinYear", "SpinMonth", "SpinDay", "SpinHour", "SpinMinute", "SpinSec"};
    const char* labels[] = {"Year", "Month", "Day", "Hour", "Minute", "Sec"};
    const int lo[] = {0, 1, 1, 0, 0, 0}, hi[] = {99, 12, 31, 23, 59, 59};
    for (int i = 0; i < 6; ++i) {
        *spins[i] = new QSpinBox(this);
        (*spins[i])->setObjectName(names[i]);
        (*spins[i])->setRange(lo[i], hi[i]);
        grid->addWidget(new QLabel(labels[i], this), 0, i);
        grid->addWidget(*spins[i], 1, i);
    }
    lay->addLayout(grid);
    auto buttons = AddOkCancel(*this, *lay);
    connect(buttons.ok, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) { ListBox1Click(row); });
    connect(SpinMonth, &QSpinBox::valueChanged, this, [this] { SpinMonthChange(); });
    connect(SpinYear, &QSpinBox::valueChanged, this, [this] {
        if (SpinMonth->value() == 2)
            SpinMonthChange();
    });
    resize(480, 360);
}

void TEditRefDlg::FormShow()
{
    WorkTable.assign(RefTable, RefTable + RefCount + 1);
    CurrentSeries = 1;
    FillSeriesList();
    loading_ = true;
    ListBox1->setCurrentRow(0);
    loading_ = false;
    LoadSpins();
}

void TEditRefDlg::FillSeriesList()
{
    loading_ = true;
    const int keep = ListBox1->currentRow();
    ListBox1->clear();
    for (int32_t i = 1; i < int32_t(WorkTable.size()); ++i) {
        std::string row = SeriesStartRow(WorkTable, i, MeasCount);
        // The list shows the columns spaced out: every VT and TAB a gap.
        QString text;
        for (const QString& part : QString::fromStdString(row).split(QRegularExpression("[\\v\\t]+")))
            text += part.rightJustified(8) + "  ";
        ListBox1->addItem(text);
    }
    if (keep >= 0 && keep < ListBox1->count())
        ListBox1->setCurrentRow(keep);
    loading_ = false;
}

void TEditRefDlg::ListBox1Click(int row)
{
    if (loading_ || row < 0 || row + 1 == CurrentSeries)
        return;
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
    const int limit = MonthDayLimit(uint8_t(SpinYear->value()), SpinMonth->value());
    if (SpinDay->value() > limit)
        SpinDay->setValue(limit);
    SpinDay->setMaximum(limit);
}

void TEditRefDlg::OKBtnClick()
{
    StoreSpins();
    std::string why;
    if (!ApplyStartTimes(WorkTable, &why)) {
        platform::showError("Could not write " + MeasFileBase + ".KV5\r" + why);
        return;
    }
    accept();
}

} // namespace kvui
