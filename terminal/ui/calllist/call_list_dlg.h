#pragma once
// "Call list": a running call-list run. Shows the stations with their status
// (the one being called in bold, OK green, Fail red), the next call's time
// and Cancel (which reads "Close" once an immediate or timed run is over).
// Its 1 s timer runs the scheduler of TdlgCallListLogic; the main window's
// receive tick hands it the instrument link's characters while it is shown.

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "terminal/ui/core/calllist/call_list_logic.h"
#include "terminal/ui/startup_form.h"

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;

namespace kvui {

class TForm1;
class TModemCommands;

// The settings of the call list (section AutoReadout), reached through the
// main window's settings store once the commands are installed.
struct TCallListSettings {
    // The register folder and the read-out folder (empty when not set).
    std::function<std::pair<std::string, std::string>()> read;
    std::function<void(const std::string&)> writeDatabase;
    std::function<void(const std::string&)> writeFilesPath;
};
extern TCallListSettings CallListSettings;

class TdlgCallList : public TStartupForm {
public:
    explicit TdlgCallList(QWidget* owner);
    ~TdlgCallList() override;

    // The run's logic, made when the commands are installed.
    void Attach(MainWindowCore& core, TModemCommands& modem, std::vector<kvcomm::calllist::TRegStationRec>& stations);
    bool Attached() const { return logic_ != nullptr; }
    TdlgCallListLogic& logic() { return *logic_; }

    QGroupBox* GroupBox1 = nullptr;
    QListWidget* lbStatus = nullptr;
    QLabel *lblNextCall = nullptr, *lblStatus = nullptr;
    QPushButton* CancelBtn = nullptr;
    QTimer* Timer1 = nullptr;
    // The watch on a read-out that stops sending, on a timer of its own: a
    // call runs inside Timer1's handler, and Qt does not fire a timer again
    // while its handler runs.
    QTimer* WatchTimer = nullptr;

    // Shows the run modally with Running set.
    int Execute();
    void Refresh();
    void ShowStations(int current);

protected:
    void BuildContents() override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void reject() override;

private:
    std::unique_ptr<TdlgCallListLogic> logic_;
};

extern FormVar<TdlgCallList> dlgCallList;

} // namespace kvui
