/*
 * Stands in for the main window in tests that drive the read-out core without widgets. Every
 * setter does nothing except setStatusText, which keeps its text in the public status field for
 * statusText to return; the other queries give fixed answers.
 */
#pragma once
// A main window that shows nothing but keeps the status text.
#include <string>

#include "terminal/ui/core/main_core.h"

namespace uitest {

class QuietView : public kvui::MainView {
public:
    void setLinkIndicator(int, uint32_t) override {}
    void setStatusText(const std::string& text) override { status = text; }
    std::string statusText() const override { return status; }
    void setReceiving(bool) override {}
    void terminalLineEnded() override {}
    void terminalChanged(bool) override {}
    bool gpsPanelVisible() const override { return false; }
    double gpsLatitude() const override { return -99999; }
    std::string clipboardText() const override { return {}; }
    void captureChanged(bool) override {}
    std::string status;
};

} // namespace uitest
