#pragma once
// "Update barometric pressure": air pressure per series in mbar and, for
// probes without salinity or conductivity, the salinity and chart datum.
#include <QDialog>

class QLabel;

namespace kvui {

class TSeriesGrid;

class TBarPressDlg : public QDialog {
public:
    explicit TBarPressDlg(QWidget* owner);
    TSeriesGrid* StringGridPress = nullptr;
    QLabel *lblBar = nullptr, *lblSal = nullptr;
    void FormShow();
    // Takes the grid into the series table and writes it; the dialog closes
    // with OK when that succeeded.
    void OKBtnClick();

private:
    bool withSal_ = false;
};

extern TBarPressDlg* BarPressDlg;

} // namespace kvui
