#pragma once
// What the update window and an update worker run share: the run's result and
// the reference-counted state around it (see update_check.h for the worker and
// update_handover.h for the hand-over that reads it).
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace vytupdate {

// What one worker run produces; the window assigns an empty one into the state
// before each check.
struct UpdateResult {
    std::string packagePath;       // the saved package (after a download)
    std::string launcherChecksum;  // SHA-256 of the running launcher file (after a download)
    std::string version;           // manifest "version"
    std::string url;               // manifest "url"
    std::string readmeUrl;         // manifest "readme_url"
    std::string checksum;          // manifest "sha256"
    std::string notes;             // release notes, or why they could not be loaded
    std::string error;             // failure text of the last run; empty on success
    bool newer = false;            // the offered version is newer than this build
};

struct UpdateState : UpdateResult {
    void* window = nullptr;  // the update window (opaque here)
    bool worker = false;     // a worker runs; set by updateStart, cleared by the window on completion
    bool install = false;    // the next run downloads (true) or checks (false)
    std::atomic<int32_t> references{1};  // holders; the window holds the first
    // Delivers the completion message to the window's thread (a queued call);
    // called on the worker thread after its last write to the state, just
    // before the worker gives its reference back. Set before the first worker
    // starts and left alone afterwards.
    std::function<void(unsigned message, UpdateState* state)> post;

    void reset() { static_cast<UpdateResult&>(*this) = UpdateResult{}; }
};

} // namespace vytupdate
