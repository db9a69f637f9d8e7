#pragma once
// "Edit starting time": the start date and time of each series; on OK every
// record is stamped again and the set written.

#include <vector>

#include "terminal/data/series_table.h"
#include "terminal/ui/startup_form.h"

class QListWidget;
class QSpinBox;

namespace kvui {

class TEditRefDlg : public TStartupForm {
public:
    explicit TEditRefDlg(QWidget* owner);
    QListWidget* ListBox1 = nullptr;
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
    bool loading_ = false;
};

extern FormVar<TEditRefDlg> EditRefDlg;

} // namespace kvui
