#pragma once
// "Error in ref line": the sensors and the instrument number of a read-out
// whose reference line could not be read.

#include <array>

#include "terminal/comm/download_session.h"
#include "terminal/ui/core/download/repair_dlg_logic.h"
#include "terminal/ui/startup_form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kvui {

class TRefLineDlg : public TStartupForm {
public:
    explicit TRefLineDlg(QWidget* owner);

    QLabel *Label1 = nullptr, *Label2 = nullptr;
    QLineEdit* EditInst = nullptr;
    // CheckS, CheckC, CheckT, CheckD, CheckCv, CheckOX, CheckOP, CheckOF,
    // CheckOFOF, CheckOT, CheckOTOT.
    std::array<QCheckBox*, RefLineBoxCount> Checks{};
    QPushButton* OKBtn = nullptr;
    kvdata::TSensorMask ChosenMask = 0;

    // Fills the dialog (FormShow), shows it modally and returns its answer.
    kvcomm::TRefLineAnswer Ask(const std::string& line, int32_t measNo);
    void FormShow(const std::string& line, int32_t measNo);
    void OKBtnClick();

protected:
    void BuildContents() override;

private:
    void boxClicked(int box, bool checked);
    bool filling_ = false;
};

extern FormVar<TRefLineDlg> RefLineDlg;

} // namespace kvui
