#pragma once
// The remote read-out page of the main window (page 4): the component that
// reads the stations, created with the window, and the page's list, buttons,
// status lamp, popup item and one-second poll, wired to TRemotePage.
#include <QObject>

#include <memory>

#include "terminal/comm/remote/tcp_auto_read.h"
#include "terminal/ui/core/remote/remote_page.h"

class QAction;
class QMenu;

namespace kvui {

class TForm1;

class TRemotePageWindow : public QObject, public TRemotePageView {
public:
    // Creates the component, loads the alert settings and the station file
    // from `folder` (the per-user data folder unless given), and wires the page.
    explicit TRemotePageWindow(TForm1& form, const std::string& folder = {});
    ~TRemotePageWindow() override;

    kvcomm::TQrTCPread& ReadOut() { return *readOut_; }
    TRemotePage& Page() { return page_; }
    QMenu* PopupMenu1 = nullptr;
    QAction* Viewgraph1 = nullptr;

    // ---- TRemotePageView
    std::vector<std::string> rows() const override;
    void setRows(const std::vector<std::string>& rows) override;
    int selectedRow() const override;
    void selectRow(int row) override;
    void setLamp(uint32_t bgr) override;
    void setLampIdle() override;
    std::string stationLabel() const override;
    void setStationLabel(const std::string& text) override;
    bool readOutVisible() const override;
    void broadcast(int value) override;
    void enableStationButtons(bool enable) override;
    bool stationButtonsEnabled() const override;
    bool editStation(int mode, int index) override;
    void alertSetup() override;
    void closeLiveGraph() override;
    bool canViewGraph() const override { return true; }
    void viewGraph(const std::vector<int32_t>& stations) override;
    bool importStationPath(const std::string& path) override;
    bool importStationFile(const std::string& folder, const std::string& prefix, const std::string& ext,
                           const std::string& kind) override;
    bool canImport() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FormCloseQuery();
    void fitColumns();
    void RefreshLiveGraph();

    TForm1& form_;
    std::unique_ptr<kvcomm::TQrTCPread> readOut_;
    TRemotePage page_;
};

// The page of the program's main window (nullptr before it is made and after it is gone).
extern TRemotePageWindow* RemotePage;

// Makes the page for the main window; it lives as long as the window.
TRemotePageWindow* InstallRemotePage(TForm1& form, const std::string& folder = {});

} // namespace kvui
