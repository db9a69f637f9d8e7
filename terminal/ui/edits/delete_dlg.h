#pragma once
// "Delete measurements from file": the stretch of measurement numbers and
// the values to erase in it.

#include "terminal/data/edits/erase_values.h"
#include "terminal/ui/startup_form.h"

class QCheckBox;
class QLineEdit;

namespace kvui {

class TDeleteDlg : public TStartupForm {
public:
    explicit TDeleteDlg(QWidget* owner);

    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr;
    QCheckBox *cbSal = nullptr, *cbCond = nullptr, *cbTemp = nullptr, *cbOx = nullptr, *cbOpt1 = nullptr,
              *cbOpt2 = nullptr, *cbSvel = nullptr, *cbDepth = nullptr, *cbPos = nullptr, *cbAll = nullptr;

    // Captions from the open set's descriptors, edits emptied.
    void FormShow();
    void cbAllClick();
    kvdata::TEraseChoice Choice() const;
    // A number that is not one counts as 0.
    int32_t FirstNumber() const;
    int32_t LastNumber() const;

protected:
    void BuildContents() override;
};

extern FormVar<TDeleteDlg> DeleteDlg;

} // namespace kvui
