#pragma once
// The Compare page of the calibration dialog: after a calibration the
// reference instrument and the calibrated one are read out from the same
// baths, and each bath's conductivity of both is shown side by side with
// their difference. It shows the read-outs' TCompareTable; the dialog wires
// its buttons.
#include <QWidget>

class QPushButton;
class QTableWidget;
class TCalReadout;

namespace kvui {

class TCalComparePage : public QWidget {
public:
    TCalComparePage(TCalReadout& readout, QWidget* parent);

    QTableWidget* sgCompare = nullptr;
    QPushButton* btnCmpRef = nullptr;  // "Read ref inst C"
    QPushButton* btnCmpCal = nullptr;  // "Read calibrated inst C"
    QPushButton* btnStop2 = nullptr;   // shown while a read-out runs

    void Refresh(bool linkBusy);

private:
    TCalReadout& readout_;
};

} // namespace kvui
