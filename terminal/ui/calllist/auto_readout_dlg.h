#pragma once
// "Automatic readout": the station register and the start of a call-list run.
// Pages "Initiate readout" (the stations to call, read time, retries, the
// four start buttons), "Setup stations" (one station's code, phone or
// network address, next file number and calendar; add, remove, save, export)
// and "Files" (the register's and the read-out files' folders). A thin window
// over TdlgAutoReadoutLogic.

#include <array>

#include "terminal/ui/core/calllist/auto_readout_logic.h"
#include "terminal/ui/startup_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace kvui {

class TdlgAutoReadout : public TStartupForm {
public:
    explicit TdlgAutoReadout(QWidget* owner);

    TdlgAutoReadoutLogic logic;

    QTabWidget* PageControl1 = nullptr;
    // "Initiate readout"
    QListWidget* clbStations = nullptr;
    QPushButton *btnAll = nullptr, *btnNone = nullptr;
    QLineEdit *edtReadTime = nullptr, *edtRetryInterval = nullptr, *edtRetries = nullptr;
    QPushButton *btnInteractive = nullptr, *btnImmediate = nullptr, *btnTimed = nullptr, *btnDaily = nullptr;
    // "Setup stations"
    QComboBox* cbStation = nullptr;
    QLineEdit *edtCode = nullptr, *edtPhone = nullptr, *edtNumber = nullptr;
    std::array<QCheckBox*, 7> WeekDayBoxes{};    // Tags 41-47: Sunday .. Saturday
    std::array<QCheckBox*, 31> MonthDayBoxes{};  // Tags 1-31
    QPushButton *btnAdd = nullptr, *btnRemove = nullptr, *btnSave = nullptr, *btnExport = nullptr;
    // "Files"
    QLabel *lblDatabase = nullptr, *lblFiles = nullptr;
    QPushButton *btnDatabase = nullptr, *btnFiles = nullptr;
    QPushButton* CloseBtn = nullptr;

    // The button pressed to start (0-3), -1 when closed without a start.
    int StartMode = -1;
    // The register folder and the read-out folder from the settings.
    void ReadSettings();

    void ShowStation();
    TStationFields ShownFields() const;
    // Asks to keep edits of the shown station; false when the user cancels.
    void ConfirmStationChanges();
    void FillLists();
    void AddClick();
    void RemoveClick();
    void SaveClick();
    void ExportClick();
    void StartClick(int mode);
    void DatabaseClick();
    void FilesClick();

protected:
    void BuildContents() override;
    void showEvent(QShowEvent* e) override;
    void reject() override;

private:
    QWidget* buildInitiatePage();
    QWidget* buildSetupPage();
    QWidget* buildFilesPage();
    void showFolders();
    bool loaded_ = false;
    bool filling_ = false;
};

extern FormVar<TdlgAutoReadout> dlgAutoReadout;

} // namespace kvui
