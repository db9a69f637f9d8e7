#include "extension/device/update_check.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "extension/device/update_handover.h"
#include "extension/device/update_manifest.h"
#include "kv_version.h"
#include "platform/posix_io.h"
#include "platform/sha256.h"

namespace vytupdate {

namespace {

constexpr char kConnectFailed[] = "Could not connect to the update server. Try again later.";
constexpr long kTimeoutMs = 5000;
constexpr int64_t kBodyLimitMs = 30000;

[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct Transfer {
    CURL* curl = nullptr;
    std::string body;
    std::size_t cap = 0;
    int64_t firstRead = -1;
    long status = 0;
    bool badStatus = false;
    bool tooLarge = false;
    bool tooLong = false;

    bool overTime()
    {
        if (firstRead >= 0 && steadyMs() - firstRead > kBodyLimitMs)
            tooLong = true;
        return tooLong;
    }
};

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->firstRead < 0) {
        // The status line is in by now: anything but 200 ends the transfer
        // before a byte of its body is kept.
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->status);
        if (t->status != 200) {
            t->badStatus = true;
            return 0;
        }
        t->firstRead = steadyMs();
    }
    if (t->overTime())
        return 0;
    if (n > t->cap - t->body.size()) {
        t->tooLarge = true;
        return 0;
    }
    t->body.append(data, n);
    return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Transfer*>(user)->overTime() ? 1 : 0;
}

void curlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Writes the verified package into a new folder beside the update installer.
// A failure leaves neither the file nor the folder behind.
std::string savePackage(const std::string& installer, std::string_view package)
{
    const std::string folder = folderOf(installer) + "/Update-" + std::to_string(getpid()) + "-" +
                               std::to_string(static_cast<uint32_t>(steadyMs()));
    if (mkdir(folder.c_str(), 0700) != 0)
        fail("Cannot prepare the downloaded update folder");
    const std::string path = folder + "/release.zip";
    platform::Fd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) {
        rmdir(folder.c_str());
        fail("Cannot save the downloaded update");
    }
    const bool ok = platform::writeAll(fd.get(), package.data(), package.size()) && fsync(fd.get()) == 0 &&
                    close(fd.release()) == 0;
    if (!ok) {
        unlink(path.c_str());
        rmdir(folder.c_str());
        fail("Could not save the complete downloaded update");
    }
    return path;
}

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

void downloadRun(UpdateState& state)
{
    if (state.checksum.size() != 64)
        fail("The server must supply a SHA256 checksum before automatic installation.");
    const std::string launcher = updateEnv("VYT_LAUNCHER_PATH");
    const std::string installer = updateEnv("VYT_UPDATE_HELPER");
    const std::string launcherChecksum = updateHashFile(launcher);
    const std::string package = updateFetch(state.url, kPackageCap);
    if (updateHash(package) != lower(state.checksum))
        fail("Download checksum mismatch. Your current program has not been changed.");
    state.packagePath = savePackage(installer, package);
    state.launcherChecksum = launcherChecksum;
}

} // namespace

std::string updateFetch(std::string_view link, std::size_t cap)
{
    if (!url(link, ".json") && !url(link, ".txt") && !url(link, ".zip"))
        fail("Invalid update server address");
    curlOnce();
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        fail(kConnectFailed);
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(
        curl_slist_append(nullptr, "Cache-Control: no-cache"), curl_slist_free_all);

    Transfer t;
    t.curl = curl.get();
    t.cap = cap;
    const std::string target(link);
    const std::string bundle = caBundle();
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, target.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!bundle.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, bundle.c_str());
    curl_easy_setopt(h, CURLOPT_USERAGENT, kv::kUserAgent);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kTimeoutMs);
    // A stalled send or receive ends after the same five seconds; the whole
    // exchange cannot outlast connect + request + the body limit.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kTimeoutMs / 1000);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(2 * kTimeoutMs + kBodyLimitMs));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    const CURLcode rc = curl_easy_perform(h);
    if (!t.badStatus)
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &t.status);
    if (t.badStatus || (rc == CURLE_OK && t.status != 200))
        fail("The update server returned HTTP " + std::to_string(t.status) + ". Try again later.");
    if (t.tooLarge)
        fail("The update server response is too large.");
    if (t.tooLong || (rc == CURLE_OPERATION_TIMEDOUT && t.firstRead >= 0 && t.overTime()))
        fail("The update server response took too long.");
    if (rc != CURLE_OK)
        fail(t.status == 0 ? kConnectFailed : "The update server response was interrupted.");
    return std::move(t.body);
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
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    if (bytes.find('\0') != std::string_view::npos)
        fail("The release notes are not plain text.");
    // Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        std::size_t len = 0;
        unsigned cp = 0;
        unsigned min = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2, cp = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3, cp = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4, cp = b & 0x07, min = 0x10000;
        } else {
            fail("The release notes are not valid UTF-8 text.");
        }
        if (bytes.size() - i < len)
            fail("The release notes are not valid UTF-8 text.");
        for (std::size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xC0) != 0x80)
                fail("The release notes are not valid UTF-8 text.");
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            fail("The release notes are not valid UTF-8 text.");
        i += len;
    }
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            out += '\r';
        out += bytes[i];
    }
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
    if (state->post)
        state->post(kUpdateDoneMessage, state);
    updateRelease(state);
    return 0;
}

bool updateStart(UpdateState* state)
{
    state->references.fetch_add(1);
    state->worker = true;
    try {
        std::thread(updateWorker, state).detach();
    } catch (...) {
        state->worker = false;
        updateRelease(state);
        return false;
    }
    return true;
}

void updateRelease(UpdateState* state)
{
    if (state->references.fetch_sub(1) == 1)
        delete state;
}

} // namespace vytupdate
