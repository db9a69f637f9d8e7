#pragma once
// The per-station dialog of the iso-line export ("Select measurements"): the
// station's file, the measurements used, the bottom depth (or Auto: the
// selection's greatest depth) and the X position along the section. A thin
// window over TSurferSelDlgLogic.

#include "terminal/export/section_export.h"
#include "terminal/ui/startup_form.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kvui {

class TSurferSelDlg : public TStartupForm {
public:
    explicit TSurferSelDlg(QWidget* owner);

    TSurferSelDlgLogic logic;
    QLineEdit *EditFile = nullptr, *EditFirst = nullptr, *EditLast = nullptr, *EditDepth = nullptr,
              *EditX = nullptr;
    QCheckBox* CheckAuto = nullptr;
    QToolButton *LoadBtn = nullptr, *SelBtn = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;

    // Shows the dialog modally over the logic; true on OK.
    bool Execute(const TSectionHost& Host);

protected:
    void BuildContents() override;

private:
    void load();
    void store();
    const TSectionHost* host_ = nullptr;
};

extern FormVar<TSurferSelDlg> SurferSelDlg;

} // namespace kvui
