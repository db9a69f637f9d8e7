#pragma once
// "Select first and last measurement": the series of the open set in a
// drop-down list with their numbers, counts and start times in columns, the
// first and last measurement and the count in three coupled spin edits, the
// up-cast and masking boxes. A thin window over the selection rules of
// TSelectDlg (terminal/ui/core/views/select_logic.h); OK applies the
// selection, Cancel leaves it as it was.
#include <QComboBox>
#include <QSpinBox>

#include "terminal/ui/core/views/select_logic.h"
#include "terminal/ui/startup_form.h"
#include "terminal/ui/tab_list.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace kvui {

class TSelectDlgForm;

// The series list: each row painted in the columns of the labels above it.
class TSeriesComboBox : public QComboBox {
public:
    explicit TSeriesComboBox(QWidget* parent);
    TTabList Tabs;

protected:
    void paintEvent(QPaintEvent*) override;
};

// A spin edit whose typing, buttons and leaving go to the selection rules.
class TSelSpinEdit : public QSpinBox {
public:
    TSelSpinEdit(TSelectDlgForm& form, TSelectDlg::TSpin which, QWidget* parent);
    void stepBy(int steps) override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    TSelectDlgForm& form_;
    TSelectDlg::TSpin which_;
};

class TSelectDlgForm : public TStartupForm {
public:
    static constexpr const char* Caption = "Select first and last measurement";
    explicit TSelectDlgForm(QWidget* owner);
    ~TSelectDlgForm() override;

    // Shows the dialog modally for the open set. False without showing it
    // when the set has no series (the selection is then the first record)
    // or when it was cancelled. HideCancel takes the Cancel button away
    // while it is shown, so the user confirms a series.
    bool Execute(bool HideCancel = false);

    TSelectDlg logic;
    TSeriesComboBox* ComboBox1 = nullptr;
    TSelSpinEdit *SpinFirst = nullptr, *SpinLast = nullptr, *SpinCount = nullptr;
    QCheckBox* CheckBoxUpCast = nullptr;
    QCheckBox* cbMask0Depth = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // From the spin edits and the list (the widgets call these).
    void SpinTyped(TSelectDlg::TSpin which, const QString& text);
    void SpinButton(TSelectDlg::TSpin which, int value);
    void SpinLeft(TSelectDlg::TSpin which);
    void SpinKey(TSelectDlg::TSpin which) { logic.KeyPress(which); }
    void OKBtnClick();

protected:
    void BuildContents() override;

private:
    void showSpins();
    void setTabStops();
    TSelSpinEdit* spin(TSelectDlg::TSpin which) const;
    QLabel* colLabels_[6] = {};
};

// The one instance, created with the other start-up forms.
extern FormVar<TSelectDlgForm> SelectDlg;

} // namespace kvui
