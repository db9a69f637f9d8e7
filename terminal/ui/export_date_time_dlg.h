#pragma once
// The export date and time format dialog: how dates and times are written in
// exported files (the "ExportLocale" setting). A thin window over
// TdlgExportDateTimeLogic; the choice is kept by the main window and written
// back with its settings.

#include "terminal/ui/core/export/export_date_time_logic.h"
#include "terminal/ui/startup_form.h"

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace kvui {

class TdlgExportDateTime : public TStartupForm {
public:
    explicit TdlgExportDateTime(QWidget* owner);

    TdlgExportDateTimeLogic logic;
    QGroupBox* rgLocale = nullptr;
    QButtonGroup* rgLocaleItems = nullptr;
    QRadioButton* rgLocaleButtons[3] = {};
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void FormShow();
    void OKBtnClick();

protected:
    void BuildContents() override;
    void showEvent(QShowEvent* e) override;
};

// The one instance, created with the other start-up forms.
extern FormVar<TdlgExportDateTime> dlgExportDateTime;

} // namespace kvui
