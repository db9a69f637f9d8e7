#pragma once
// The Drift page of the calibration dialog: the grid of the three reference
// levels at the five steps of the Low or High temperature group, the group
// choice, the maximum-drift and distribution coefficients of the first and
// the third level with their graph buttons, the drift file buttons and Write.
// It shows TDriftPage; the dialog wires its buttons.
#include <QWidget>

#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class TDriftPage;

namespace kvui {

class TCalDriftPage : public QWidget {
public:
    TCalDriftPage(TDriftPage& page, QWidget* parent);

    QLineEdit* EditInst4 = nullptr;
    QRadioButton* rbLow = nullptr;   // rgDriftTemp "Low"
    QRadioButton* rbHigh = nullptr;  // rgDriftTemp "High"
    QTableWidget* sgDrift = nullptr;
    std::array<QLabel*, 5> StepHeaders{};
    QRadioButton* rbHighRd = nullptr;  // "High reading ": write the fits of level 1
    QRadioButton* rbLowRd = nullptr;   // "Low reading": those of level 3
    // Coefficient fields, level 1 then level 3: maximum drift A, B, C and
    // distribution A, B, C.
    std::array<QLineEdit*, 3> edtDrift1{}, edtFord1{}, edtDrift2{}, edtFord2{};
    std::array<QLabel*, 3> LabelsDrift1{}, LabelsFord1{}, LabelsDrift2{}, LabelsFord2{};
    // The graph buttons, tags 0..3 (index = tag).
    std::array<QPushButton*, 4> sbDriftGraph{};
    QPushButton* CalcBtn7 = nullptr;
    QPushButton* LoadBtnDrift = nullptr;
    QPushButton* SaveBtnDrift = nullptr;
    QPushButton* Writebtn4 = nullptr;

    // Shows the page's grid, labels and fields.
    void Refresh(bool linkBusy);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void cellChosen(int row, int col);
    void reloadGrid();

    TDriftPage& page_;
    bool loading_ = false;
};

} // namespace kvui
