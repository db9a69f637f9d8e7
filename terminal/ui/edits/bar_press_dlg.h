#pragma once
// "Update barometric pressure": air pressure per series in mbar and, for
// probes without salinity or conductivity, the salinity and chart datum.
#include "terminal/ui/startup_form.h"

class QLabel;

namespace kvui {

class TSeriesGrid;

class TBarPressDlg : public TStartupForm {
public:
    explicit TBarPressDlg(QWidget* owner);
    TSeriesGrid* StringGridPress = nullptr;
    QLabel *lblBar = nullptr, *lblSal = nullptr;
    void FormShow();
    // Takes the cells the user changed into the series table and writes it
    // when a value changed; the dialog closes with OK when that succeeded. A
    // pressure the table cannot hold is said, its cell current, and the
    // dialog stays open.
    void OKBtnClick();

protected:
    void BuildContents() override;

private:
    bool withSal_ = false;
};

extern FormVar<TBarPressDlg> BarPressDlg;

} // namespace kvui
