#pragma once
// Small pieces the pages of the calibration dialog share.
#include <string>

class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;
class TRawPage;

namespace kvui {

// For its lifetime, a program-wide window opened from a modal dialog belongs
// to that dialog (its parent, with its own window flags), so that it comes
// up in front of the dialog and is not blocked by it; its owner is given
// back afterwards. Nothing changes while `owner` is null or hidden.
class TOwnedWindow {
public:
    TOwnedWindow(QWidget* window, QWidget* owner);
    ~TOwnedWindow();
    TOwnedWindow(const TOwnedWindow&) = delete;
    TOwnedWindow& operator=(const TOwnedWindow&) = delete;

private:
    QWidget* window_;
    QWidget* previous_ = nullptr;
    bool lent_ = false;
};

QPushButton* makeButton(const char* caption, const char* name, QWidget* parent);
// The up-down of a point table: "More" adds a row, "Less" takes the last away.
QVBoxLayout* makeRowButtons(QWidget* parent, QToolButton*& more, QToolButton*& less);
// A labelled read-only coefficient field in row `row` of `grid`.
QLineEdit* addCoefficientField(QGridLayout* grid, int row, const char* label, const char* name, QWidget* parent,
                               QLabel** labelOut = nullptr);
// Object names of a page's controls, by role.
struct PageControlNames {
    const char* inst;       // the instrument number edit
    const char* load;       // Inst file: load a record
    const char* dayFile;
    const char* save;       // Inst file: save a record
    const char* write;
    const char* writeTip;
    const char* x;          // the test pad's typed value
    const char* y;          // its result
    const char* print;      // Calc+Print
    const char* calc;       // the test pad's Calc
};
// "Instrument number:" with its edit, and the record loading button.
QHBoxLayout* makeInstrumentRow(QWidget* parent, const PageControlNames& n, QLineEdit*& inst, QPushButton*& load);
// Day file, Inst file (save) and Write below the table.
QHBoxLayout* makeRecordButtons(QWidget* parent, const PageControlNames& n, QPushButton*& dayFile, QPushButton*& save,
                               QPushButton*& write);
// The test pad: "<xLabel>" typed, "<yLabel>" shown, Calc+Print and Calc.
QGroupBox* makeTestPad(QWidget* parent, const PageControlNames& n, const char* xLabel, const char* yLabel, QLineEdit*& x,
                       QLineEdit*& y, QPushButton*& print, QPushButton*& calc);
// The buttons of a page as its state has them: the fit's and the test pad's
// Calc and Calc+Print, Write (off while the instrument link is busy), the
// row buttons at their limits; loading a record always, saving one and the
// day log after a fit; Write only after a fit that succeeded.
struct PageButtons {
    QPushButton *fitCalc, *padCalc, *print, *write, *load, *save, *dayFile;
    QToolButton *more, *less;
};
void showPageButtons(const TRawPage& page, bool linkBusy, const PageButtons& b);
// Sets the text when it differs (the cursor of a field being read stays).
void setFieldText(QLineEdit* field, const std::string& text);
// The line that says in words why the page's last fit failed; hidden while
// the fit succeeds.
QLabel* makeFitFailureLabel(QWidget* parent, const char* name);
void showFitFailure(QLabel* label, const std::string& text);
// The minimiser's warning: `field` red with the hint when there is one,
// otherwise in the colour of `plain` with no hint.
void markExitCode(QLineEdit* field, QLineEdit* plain, const std::string& hint);

} // namespace kvui
