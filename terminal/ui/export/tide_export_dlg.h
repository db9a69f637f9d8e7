#pragma once
// The position and density dialog of the tide data export ("Enter header
// info"): degrees, minutes and seconds of latitude and longitude, and the
// water density. A thin window over TTideExportDlgLogic.

#include "terminal/export/tide_export.h"
#include "terminal/ui/startup_form.h"

class QLineEdit;
class QPushButton;

namespace kvui {

class TTideExportDlg : public TStartupForm {
public:
    explicit TTideExportDlg(QWidget* owner);

    QLineEdit *EditLat = nullptr, *EditLatMin = nullptr, *EditLatSek = nullptr;
    QLineEdit *EditLong = nullptr, *EditLongMin = nullptr, *EditLongSek = nullptr;
    QLineEdit* EditDens = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;

    // Shows the dialog modally over the logic's fields; true on OK.
    bool Execute(TTideExportDlgLogic& Logic);

protected:
    void BuildContents() override;

private:
    void load(const TTideExportDlgLogic& l);
    void OKBtnClick();
    TTideExportDlgLogic* logic_ = nullptr;
};

extern FormVar<TTideExportDlg> TideExportDlg;

} // namespace kvui
