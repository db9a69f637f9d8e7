#pragma once
// The firmware window without its widgets: "Check firmware" identifies the
// connected logger (its disk, its local menu and its version answer must
// agree), fetches the channel's manifest and release notes and shows what is
// installed and what is offered; "Update device", active only after a check
// found newer firmware and confirmed by the user, runs the whole update
// (vytfirmware::update). While a job runs the library holds the link
// (FirmwareJob), the window shows an activity bar and the elapsed time and
// refuses to close. Every failure is shown in words, with the backup folder
// when one was made.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "extension/device/firmware_operations.h"
#include "extension/host_services.h"

namespace vytfirmware {

// Where the window shows things; controls 501, 502 and 507 and the job.
struct FirmwareDialogView {
    std::function<void(const std::string&)> status;   // 501: phase texts and results
    std::function<void(const std::string&)> details;  // 502: details and release notes
    std::function<void(const std::string&)> backup;   // 507: supported devices, later the backup folder
    // A job starts (true) or has ended (false); `updating` tells which job.
    // Starting: buttons off, activity bar and elapsed time shown, title set.
    // Ending: bar and time hidden, title back, buttons as `buttons` says.
    std::function<void(bool running, bool updating)> job;
    std::function<void(bool check, bool update, bool close)> buttons;
    // The update succeeded: the activity stops and 509 tells so, before the
    // success message.
    std::function<void(const std::string&)> completed;
};

class FirmwareDialog {
public:
    // `mainWindow`: the host main window whose instrument link is the logger's.
    FirmwareDialog(FirmwareDialogView view, VytObject mainWindow);
    ~FirmwareDialog();
    FirmwareDialog(const FirmwareDialog&) = delete;
    FirmwareDialog& operator=(const FirmwareDialog&) = delete;

    static const char kIntroStatus[];
    static const char kSupported[];
    static std::string introduction();

    // "&Check firmware" and "&Update device"; ignored while a job runs.
    void check();
    void update();

    bool busy() const { return busy_; }
    bool updateAllowed() const { return haveResult && newer; }
    // Text of the elapsed-time line (509) at tick `now`.
    std::string elapsedText(uint32_t now) const;
    // The activity bar's lit part, [from, to) of `width` pixels, `elapsedMs`
    // after the job started: a fifth of the width sliding left to right at one
    // pixel per 12 ms, starting over.
    static std::pair<int, int> activity(uint32_t elapsedMs, int width);

    // What the window knows, as the last job left it.
    bool haveResult = false;
    bool newer = false;
    FirmwareDevice device;
    Manifest manifest;
    uint32_t startTick = 0;
    bool updating = false;
    std::string notes;
    std::unique_ptr<FirmwareOperations> operations;
    Phase phase = Phase::Ready;

private:
    void run(bool update);
    void runCheck();
    void runUpdate();
    void failed(const std::string& text);
    FirmwareView operationsView() const;

    FirmwareDialogView view_;
    VytObject mainWindow_;
    bool busy_ = false;
};

} // namespace vytfirmware
