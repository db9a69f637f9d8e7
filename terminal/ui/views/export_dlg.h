#pragma once
// "File export": the options of the list and table exports (what to write,
// the delimiter, the file type, and for the list the GPS-position and
// up/down-cast boxes). A thin window over TExportDlgLogic; it only collects
// the choices.

#include "terminal/ui/core/views/export_options.h"
#include "terminal/ui/startup_form.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace kvui {

class TExportDlg : public TStartupForm {
public:
    explicit TExportDlg(QWidget* owner);
    ~TExportDlg() override;

    // Shows the dialog modally with the caption given; true on OK. The two
    // boxes are in view only after PrepareForList.
    bool Execute(const char* Caption);

    TExportDlgLogic logic;
    QGroupBox *RadioGroup1 = nullptr, *RadioGroup2 = nullptr, *RadioGroup3 = nullptr;
    QButtonGroup *Contents = nullptr, *Delimiter = nullptr, *FileType = nullptr;
    QRadioButton* ContentsButtons[3] = {};
    QRadioButton* DelimiterButtons[3] = {};
    QRadioButton* FileTypeButtons[2] = {};
    QLineEdit* EditDelimiter = nullptr;
    QCheckBox* CheckBoxPos = nullptr;
    QCheckBox* cbUD = nullptr;
    QSpinBox* SpinEditSer = nullptr;  // never shown by the exports
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void BuildContents() override;

private:
    void showLogic();
    void takeControls();
};

// The one instance, created with the other start-up forms.
extern FormVar<TExportDlg> ExportDlg;

} // namespace kvui
