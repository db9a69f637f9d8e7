/*
 * Runs the update worker's two jobs on a background thread, together with the helpers they use.
 * updateStart takes a reference and starts the thread; updateWorker runs checkRun or downloadRun
 * as state->install chooses, turns any exception into state->error, posts the completion message
 * unless a stop was requested, and drops its reference last. checkRun fills the state from the
 * server manifest and the release notes, while downloadRun checks the package against the manifest
 * checksum and saves it for the installer. Each download goes through updateFetch, which accepts
 * only links that url() passes with .json, .txt or .zip.
 */
#include "extension/device/update_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <stdexcept>

#include "extension/device/https_fetch.h"
#include "extension/device/update_handover.h"
#include "extension/device/update_manifest.h"
#include "extension/device/update_threads.h"
#include "kv_version.h"
#include "platform/codepage.h"
#include "platform/lines.h"
#include "platform/posix_io.h"
#include "platform/sha256.h"
#include "platform/text.h"

namespace vytupdate {

namespace {

// The thrown text ends up in state->error through updateWorker's catch, and from there in the
// window's status.
[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string statusText(long status)
{
    return "The update server returned HTTP " + std::to_string(status) + ". Try again later.";
}

// The digest, or the failure in the download's words.
std::string checkedDigest(const platform::Sha256Result& r)
{
    if (r.status == platform::Sha256Result::ReadFailed)
        fail("Could not read the complete file");
    if (!r.ok())
        fail("Cannot verify the download checksum");
    return r.hex;
}

// Writes the verified package into a new folder beside the update installer.
// A failure leaves neither the file nor the folder behind.
std::string savePackage(const std::string& installer, std::string_view package)
{
    // Example: pid 4242 and a steady clock of 5000000123 ms give Update-4242-705032827, the clock
    // cut to its low 32 bits; should that folder already exist, mkdir fails and so does the save.
    const std::string folder = platform::folderOf(installer, ".") + "/Update-" + std::to_string(getpid()) + "-" +
                               std::to_string(static_cast<uint32_t>(steadyMs()));
    if (mkdir(folder.c_str(), 0700) != 0)
        fail("Cannot prepare the downloaded update folder");
    const std::string path = folder + "/release.zip";
    // O_EXCL and O_NOFOLLOW make the open fail rather than reuse an existing file or follow a link
    // at that path.
    platform::Fd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) {
        rmdir(folder.c_str());
        fail("Cannot save the downloaded update");
    }
    // The data must reach the disk through fsync, and close takes the descriptor from Fd so that
    // an error on close also counts as a failure.
    const bool ok = platform::writeAll(fd.get(), package.data(), package.size()) && fsync(fd.get()) == 0 &&
                    close(fd.release()) == 0;
    if (!ok) {
        unlink(path.c_str());
        rmdir(folder.c_str());
        fail("Could not save the complete downloaded update");
    }
    return path;
}

// A manifest failure ends the whole check, while a failure to get the notes is caught and becomes
// the notes text, so the version result still shows.
void checkRun(UpdateState& state)
{
    const Manifest m = parse(updateFetch(serverBase() + "latest.json", kManifestCap));
    state.version = m.version;
    state.url = m.url;
    state.readmeUrl = m.readme_url;
    state.checksum = m.sha256;
    state.newer = version(kv::kVersion) < version(m.version);
    try {
        if (state.readmeUrl.empty())
            fail("No release notes link was supplied.");
        state.notes = updateText(updateFetch(state.readmeUrl, kNotesCap));
    } catch (const std::exception& e) {
        state.notes = std::string("Release notes could not be loaded.\r\n") + e.what() +
                      "\r\n\r\nYou can still install an available update.";
    }
}

// packagePath and launcherChecksum are set only after the package matched the checksum and was
// saved; the launcher is hashed before the download starts.
void downloadRun(UpdateState& state)
{
    if (state.checksum.size() != 64)
        fail("The server must supply a SHA256 checksum before automatic installation.");
    const std::string launcher = updateEnv("VYT_LAUNCHER_PATH");
    const std::string installer = updateEnv("VYT_UPDATE_HELPER");
    const std::string launcherChecksum = updateHashFile(launcher);
    const std::string package = updateFetch(state.url, kPackageCap);
    if (updateHash(package) != platform::lowerAscii(state.checksum))
        fail("Download checksum mismatch. Your current program has not been changed.");
    state.packagePath = savePackage(installer, package);
    state.launcherChecksum = launcherChecksum;
}

} // namespace

std::string updateFetch(std::string_view link, std::size_t cap)
{
    if (!url(link, ".json") && !url(link, ".txt") && !url(link, ".zip"))
        fail("Invalid update server address");
    // Built once, on the first call, and shared by every fetch after that.
    static const FetchRules rules{kv::kUserAgent, 5000, 8192, 30000, false, statusText,
                                  "The update server response was interrupted.",
                                  "The update server response is too large.",
                                  "The update server response took too long."};
    return fetchHttps(link, cap, rules);
}

std::string updateHash(std::string_view bytes) { return checkedDigest(platform::sha256(bytes)); }

std::string updateHashFile(const std::string& path)
{
    const platform::Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        fail("Cannot read selected file");
    return checkedDigest(platform::sha256OfFile(fd.get(), 65536));
}

std::string updateText(std::string_view bytes)
{
    // A byte order mark in front goes with the line reader (crlfLines).
    if (bytes.find('\0') != std::string_view::npos)
        fail("The release notes are not plain text.");
    if (!platform::isValidUtf8(bytes))
        fail("The release notes are not valid UTF-8 text.");
    return crlfLines(bytes);
}

std::string crlfLines(std::string_view text)
{
    std::string out;
    // Leaves room for added CRs: a 1600-byte text reserves 1700 bytes.
    out.reserve(text.size() + text.size() / 16);
    // The end test below compares addresses, so it depends on forEachLine passing views into text
    // itself.
    platform::forEachLine(text, [&](std::string_view line) {
        out += line;
        // Every line but a last one without a line end ends in CR LF.
        if (line.data() + line.size() != text.data() + text.size())
            out += "\r\n";
    });
    return out;
}

int updateWorker(UpdateState* state)
{
    try {
        if (state->install)
            downloadRun(*state);
        else
            checkRun(*state);
    } catch (const std::exception& e) {
        state->error = e.what();
    } catch (...) {
        state->error = "The update check failed. Try again later.";
    }
    // When the program closes, the window that would take the message is going.
    if (state->post && !updateStopRequested())
        state->post(kUpdateDoneMessage, state);
    // The state may be freed here, so nothing after this line may touch it.
    updateRelease(state);
    return 0;
}

bool updateStart(UpdateState* state)
{
    // The worker's reference and flag are set before the thread exists, so the state outlives a
    // window that goes first; both are undone when the start fails.
    state->references.fetch_add(1);
    state->worker = true;
    if (!startUpdateThread([state] { updateWorker(state); })) {
        state->worker = false;
        updateRelease(state);
        return false;
    }
    return true;
}

void updateRelease(UpdateState* state)
{
    // fetch_sub returns the count before the drop, so 1 means this caller held the last reference.
    if (state->references.fetch_sub(1) == 1)
        delete state;
}

} // namespace vytupdate
