#pragma once
// "Error in date line": the start date, time and sampling interval of a
// series whose date line could not be read. The download reads the edits
// whatever way the dialog is closed.

#include "terminal/comm/download_session.h"
#include "terminal/ui/startup_form.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kvui {

class TDateLineDlg : public TStartupForm {
public:
    explicit TDateLineDlg(QWidget* owner);

    QLabel *Label1 = nullptr, *Label2 = nullptr;
    QLineEdit *EditYr = nullptr, *EditMn = nullptr, *EditDa = nullptr, *EditHr = nullptr, *EditMi = nullptr,
              *EditSc = nullptr, *EditIn = nullptr;
    QRadioButton *RadioMi = nullptr, *RadioSc = nullptr;
    QPushButton* OKBtn = nullptr;

    // Fills the dialog for a line received at measurement number measNo
    // (FormShow), shows it modally and returns the edits' texts.
    kvcomm::TDateLineAnswer Ask(const std::string& line, int32_t measNo);
    void FormShow(const std::string& line, int32_t measNo);
    kvcomm::TDateLineAnswer Answer() const;

protected:
    void BuildContents() override;
};

extern FormVar<TDateLineDlg> DateLineDlg;

} // namespace kvui
