#pragma once
// "Edit starting time": the start date and time of each series; on OK every
// record is stamped again and the set written.

#include <vector>

#include "terminal/data/series_table.h"
#include "terminal/ui/startup_form.h"
#include "terminal/ui/tab_list.h"

class QLabel;
class QListWidget;
class QSpinBox;

namespace kvui {

class TEditRefDlg : public TStartupForm {
public:
    explicit TEditRefDlg(QWidget* owner);
    // The series list, one row per series painted in the columns of the
    // labels above it: "Ser", "First", "Last", "Count", "Date", "Time".
    QListWidget* ListBox1 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
           *Label6 = nullptr;
    // The list's column stops, relative to the left edge of the labels' row
    // (which is the list box's left edge).
    TTabList Tabs;
    QSpinBox *SpinYear = nullptr, *SpinMonth = nullptr, *SpinDay = nullptr, *SpinHour = nullptr,
             *SpinMinute = nullptr, *SpinSec = nullptr;
    std::vector<kvdata::TRefRecord> WorkTable;  // entries 1..RefCount
    int32_t CurrentSeries = 1;

    void FormShow();
    void ListBox1Click(int row);
    void SpinMonthChange();
    void OKBtnClick();

protected:
    void BuildContents() override;

private:
    void LoadSpins();
    void StoreSpins();
    void FillSeriesList();
    void placeColumns();
    QWidget* heads_ = nullptr;  // holds Label1..Label6 over the list
    bool loading_ = false;
};

extern FormVar<TEditRefDlg> EditRefDlg;

} // namespace kvui
