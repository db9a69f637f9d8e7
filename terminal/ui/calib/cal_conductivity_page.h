#pragma once
// The Conductivity page of the calibration dialog: the point table of raw
// factor and reference conductivity, the formula, the coefficients A3 to D3,
// the result fields revealed for checking, the record and write buttons, and
// the test pad. It shows TConductivityPage; the dialog wires its buttons.
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TConductivityPage;
class TCalReadout;

namespace kvui {

class TPointGrid;

class TCalConductivityPage : public QWidget {
public:
    TCalConductivityPage(TConductivityPage& page, QWidget* parent);

    QLineEdit* EditInst = nullptr;
    TPointGrid* sgCond4 = nullptr;
    QToolButton* UpDown1More = nullptr;
    QToolButton* UpDown1Less = nullptr;
    QComboBox* cbFormula = nullptr;
    QPushButton* CalcBtn5 = nullptr;
    QLineEdit *EditG4 = nullptr, *EditH4 = nullptr, *EditI4 = nullptr, *EditJ4 = nullptr;
    QLabel *LabelC3 = nullptr, *LabelD3 = nullptr;
    QLabel* lblFitFailure = nullptr;  // why the fit failed, in words
    QLineEdit *edt1_r2 = nullptr, *edtP = nullptr, *edtIter = nullptr, *edtExit = nullptr;
    QLabel *Label1r2 = nullptr, *LabelP = nullptr, *LabelIter = nullptr, *LabelExit = nullptr;
    QPushButton* dbCond2 = nullptr;       // the hidden test data button
    QPushButton* btnInstOpen1 = nullptr;  // Inst file: load a record
    QPushButton* FileBtn5 = nullptr;      // Day file
    QPushButton* FileBtn2 = nullptr;      // Inst file: save a record
    QPushButton* WriteBtn3 = nullptr;
    QLineEdit* EditN = nullptr;
    QLineEdit* EditCt = nullptr;
    QPushButton* PrintBtn1 = nullptr;     // Calc+Print
    QPushButton* CalcBtn2 = nullptr;      // the test pad's Calc
    // The bath read-outs: the reference into the C column, the instrument
    // under calibration into the N column, the stop button while one runs,
    // what was read, and the autosaved read-outs opened in the main window.
    QPushButton* btnReadRef = nullptr;
    QPushButton* btnReadCal = nullptr;
    QPushButton* btnStop1 = nullptr;
    QLabel *lblRefInst = nullptr, *lblCalInst = nullptr;
    QToolButton *sbShowRef = nullptr, *sbShowInst = nullptr;

    void Refresh(bool linkBusy);
    void RefreshReadout(const TCalReadout& readout, bool linkBusy);

private:
    TConductivityPage& page_;
};

} // namespace kvui
