#pragma once
// The remote read-out page of the main window, without widgets: the station
// list's rows, the one-second poll, and the commands of the page's buttons,
// list and popup item. The window provides what the page shows and asks
// through TRemotePageView.
#include <cstdint>
#include <string>
#include <vector>

#include "terminal/data/date_time.h"

namespace kvcomm {
class TQrTCPread;
}

namespace kvui {

class TRemotePageView {
public:
    virtual ~TRemotePageView() = default;
    // The station list.
    virtual std::vector<std::string> rows() const = 0;
    virtual void setRows(const std::vector<std::string>& rows) = 0;
    virtual int selectedRow() const = 0;
    virtual void selectRow(int row) = 0;
    // The status lamp and the name of the station being read.
    virtual void setLamp(uint32_t bgr) = 0;
    virtual void setLampIdle() = 0;  // the status bar's colour
    virtual std::string stationLabel() const = 0;
    virtual void setStationLabel(const std::string& text) = 0;
    // The page's tool button is visible (the poll runs only then).
    virtual bool readOutVisible() const = 0;
    virtual void broadcast(int value) = 0;
    virtual void enableStationButtons(bool enable) = 0;
    virtual bool stationButtonsEnabled() const = 0;
    // Modal dialogs: the station editor (mode 0 edit index, 1 new), true on OK;
    // the alert settings.
    virtual bool editStation(int mode, int index) = 0;
    virtual void alertSetup() = 0;
    // The live graph: closed before stations change; shown with the
    // stations of the popup item (their indexes, in list order).
    virtual void closeLiveGraph() {}
    virtual bool canViewGraph() const { return false; }
    virtual void viewGraph(const std::vector<int32_t>& stations) { (void)stations; }
    // Imports a station's profile file (no dialog); false when the window
    // cannot import yet.
    virtual bool importStationPath(const std::string& path) = 0;
    // The import file dialog of a station's files.
    virtual bool importStationFile(const std::string& folder, const std::string& prefix, const std::string& ext,
                                   const std::string& kind) = 0;
    virtual bool canImport() const = 0;
    virtual void layoutChanged() {}
};

class TRemotePage {
public:
    static constexpr char kDelimiter = ';';
    static constexpr int kFilesShown = 10;

    TRemotePage(kvcomm::TQrTCPread& readOut, TRemotePageView& view, std::string folder);

    // At the window's creation: the poll may start 5 s later; the buttons
    // wait until then.
    void Start();

    // The one-second timer.
    void Timer2Timer();

    void btAddClick();
    void btRemoveClick();
    void btEditClick();
    void btReadAllNowClick();
    void btTCPalertsClick();
    // A press on the list: row (-1 none), the button, and whether it was in
    // the expand column.
    void lbTcpReadMouseDown(int row, bool rightButton, bool inIndicatorColumn);
    void lbTcpReadDblClick();
    void RefreshStationList();

    // The popup item of the list.
    struct TPopupItem {
        bool visible = false;
        bool enabled = false;
        std::string caption;
    };
    TPopupItem PopupMenu1Popup() const;
    void Viewgraph1Click();

    // The rows of the list, as RefreshStationList shows them.
    std::vector<std::string> StationRows() const;

    kvdata::TDateTime PollStart = 0;  // no poll before it
    bool Polling() const { return busy_; }

private:
    void EnableStationButtons(bool enable);
    int SelectedStationNumber() const;
    bool StationsMayChange();
    void Save();
    void OpenFileRow(int station, const std::string& name);

    kvcomm::TQrTCPread& c_;
    TRemotePageView& v_;
    std::string folder_;
    bool busy_ = false;
};

} // namespace kvui
