#pragma once
// The station list of the iso-line export ("Iso line data for SURFER"):
// stations added and edited through the per-station dialog, the left and
// right borders of the blanking file, and OK, which writes the section's
// files. A thin window over TSurferDlgLogic.

#include "terminal/export/section_export.h"
#include "terminal/ui/startup_form.h"
#include "terminal/ui/tab_list.h"

class QHeaderView;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kvui {

class TSurferDlg : public TStartupForm {
public:
    explicit TSurferDlg(QWidget* owner);

    TSurferDlgLogic logic;
    TSectionHost host;  // filled by the main window
    QHeaderView* Headings = nullptr;
    QListWidget* ListBox1 = nullptr;
    QPushButton *AddBtn = nullptr, *EditBtn = nullptr, *OKBtn = nullptr, *CancelBtn = nullptr;
    QLineEdit *EditLeftX = nullptr, *EditLeftD = nullptr, *EditRightX = nullptr, *EditRightD = nullptr;
    TTabList Stops;

    // Empties the list and shows the dialog modally; on OK the files are
    // written. True on OK.
    bool Execute();

    void AddBtnClick();
    void EditBtnClick();

protected:
    void BuildContents() override;

private:
    void loadRows();
    void loadBorders();
    void storeBorders();
    void placeStops();
};

extern FormVar<TSurferDlg> SurferDlg;

} // namespace kvui
