#pragma once
// The Temperature page of the calibration dialog: the point table of
// resistance and reference temperature, the thermistor options, the
// coefficients A to D, the record and write buttons, and the test pad. It
// shows TThermistorPage; the dialog wires its buttons.
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TThermistorPage;

namespace kvui {

class TPointGrid;

class TCalTemperaturePage : public QWidget {
public:
    TCalTemperaturePage(TThermistorPage& page, QWidget* parent);

    QLineEdit* EditInst = nullptr;
    TPointGrid* sgTemp4 = nullptr;
    QToolButton* UpDown2More = nullptr;
    QToolButton* UpDown2Less = nullptr;
    QCheckBox* cb4coeff = nullptr;
    QCheckBox* cbKelvinCelsius = nullptr;
    QCheckBox* cbLSQFIT = nullptr;
    QPushButton* CalcBtn3 = nullptr;
    QLineEdit *EditA = nullptr, *EditB = nullptr, *EditC = nullptr, *EditD = nullptr;
    QLabel* LabelD = nullptr;
    QLabel* lblFitFailure = nullptr;  // why the fit failed, in words
    QPushButton* btnInstOpenT = nullptr;  // Inst file: load a record
    QPushButton* FileBtn4 = nullptr;      // Day file
    QPushButton* FileBtn1 = nullptr;      // Inst file: save a record
    QPushButton* WriteBtn1 = nullptr;
    QLineEdit* EditR = nullptr;
    QLineEdit* EditT = nullptr;
    QPushButton* PrintBtn2 = nullptr;     // Calc+Print
    QPushButton* CalcBtn4 = nullptr;      // the test pad's Calc

    // Shows the page's state; `linkBusy` keeps Write off while another
    // conversation holds the instrument link.
    void Refresh(bool linkBusy);

private:
    TThermistorPage& page_;
};

} // namespace kvui
