/*
 * Mirrors files from an FTP server into a local folder, on a background thread that drives
 * libcurl. The constructor copies its settings into a State shared by the object and the thread,
 * then starts execute. execute logs in by listing the root, picks the start folder, and lists
 * folders breadth first, queueing subfolders and fetching each file that is newer than the cutoff
 * and not yet present locally. The owner reads the result, the progress, the current file and the
 * first error through atomic or locked State fields. Terminate sets a flag that the transfer
 * callback polls, and the destructor stops the walk by joining or detaching the thread.
 */
#include "terminal/comm/remote/ftp_harvest.h"

#include <curl/curl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "platform/curl_loader.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "terminal/comm/remote/ftp_listing.h"
#include "terminal/comm/remote/station_record.h"
#include "terminal/comm/remote/station_text.h"
#include "terminal/data/safe_file.h"

using namespace kvdata;

namespace kvcomm {

namespace remote {

namespace {

// Depth counts queued levels below the start folder; deeper folders are passed over without any
// error.
constexpr int kMaxDepth = 16;                        // folders below the station folder
// 32 MiB; appendListing refuses anything beyond it, which makes that listing fail.
constexpr std::size_t kListingLimit = 32u << 20;     // bytes of one listing

// libcurl's global init must run before any handle exists, and only once per process. It is called
// from the constructor, not from the worker.
void curlGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// "//" reduced to "/".
std::string collapseSlashes(std::string p)
{
    // Example: "/a//b" gives "/a/b"; a single leading slash stays.
    std::string out;
    for (char c : p)
        if (!(c == '/' && !out.empty() && out.back() == '/'))
            out += c;
    return out;
}

std::string lastElement(const std::string& folder)
{
    // Trailing slashes are trimmed first, so "/x/ctd/" and "/x/ctd" both give "ctd".
    const std::string f = platform::trimEnd(folder, "/");
    const auto slash = f.find_last_of('/');
    return slash == std::string::npos ? f : f.substr(slash + 1);
}

bool makeFolders(const std::string& path)
{
    std::string sofar;
    // Each prefix ending at a slash is created in turn, and the whole path last. A leading slash
    // yields an empty prefix, which is skipped, and an entry that already exists (EEXIST) is
    // accepted.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!sofar.empty() && ::mkdir(sofar.c_str(), 0777) != 0 && errno != EEXIST)
                return false;
        }
        if (i < path.size())
            sofar += path[i];
    }
    // EEXIST is also returned for an existing plain file, so the final path is checked to be a
    // directory.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path)
{
    struct stat st;
    // lstat is used, so a symbolic link at the target counts as present even when it points
    // nowhere.
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

// Held through shared_ptr by both the owner and the worker lambda, so a detached worker keeps it
// alive. The fields from curl downward, and skipped, are used by the worker only. The owner reads
// the atomics, and reads currentFile and error only under the mutex.
struct TthreadTCP::State {
    std::string host, user, password, localFolder;
    int32_t syncDays = 0;
    uint8_t stationType = 0;
    TDateTime now = 0;
    int port = 21;
    Limits limits;

    std::atomic<bool> terminated{false};
    std::atomic<bool> ended{false};
    // Set to 1 only when a walk ends complete with nothing skipped; it stays 0 in every other
    // case.
    std::atomic<int> returnValue{0};
    std::atomic<int32_t> fileCount{0};
    int skipped = 0;  // files the local disk did not take (the worker's own)
    mutable std::mutex mutex;
    std::condition_variable endedCv;
    std::string currentFile;
    std::string error;
    std::thread thread;

    CURL* curl = nullptr;
    char curlError[CURL_ERROR_SIZE] = {};
    std::string cutoff;
    std::set<std::string> visited;
    // Folders waiting to be listed, in the order they were found, which makes the walk breadth
    // first. visited keeps each folder from being queued twice, even when the server lists it
    // under several parents.
    std::deque<std::pair<std::string, int>> folders;  // folder, depth below the start

    void execute();
    void fail(const std::string& what);
    std::string url(const std::string& absolutePath, bool folder) const;
    bool perform(const std::string& what);
    bool list(const std::string& folder, std::vector<TFtpEntry>& entries);
    bool downloadListedFiles(const std::string& folder, int depth, const std::vector<TFtpEntry>& entries);
    bool localTarget(const std::string& folder, const TFtpEntry& e, std::string& dir, std::string& name) const;
    enum class Fetched { Yes, Skipped, Failed };
    Fetched fetch(const std::string& remotePath, const std::string& dir, const std::string& name);
    void skip(const std::string& remotePath, const std::string& why);
    void setCurrentFile(const std::string& f)
    {
        std::lock_guard<std::mutex> lock(mutex);
        currentFile = f;
    }
};

// The day SyncDays before Now as yyyymmdd, without its first two digits; downloadListedFiles
// compares file names against it. SyncDays of zero or less gives an empty cutoff, which every
// non-empty name exceeds, so no file is left out by age.
std::string TthreadTCP::CutOff(TDateTime Now, int32_t SyncDays)
{
    return SyncDays > 0 ? FormatStamp(Now - SyncDays, "yyyymmdd").substr(2) : std::string();
}

TthreadTCP::TthreadTCP(const std::string& Host, const std::string& User, const std::string& Password,
                       const std::string& LocalFolder, int32_t SyncDays, uint8_t StationType, TDateTime Now, int Port,
                       Limits limits)
    : state_(std::make_shared<State>())
{
    curlGlobalInit();
    state_->host = Host;
    state_->user = User;
    state_->password = Password;
    state_->localFolder = LocalFolder;
    // Trailing slashes are removed so that paths joined with "/" have single slashes; a lone "/"
    // stays as the root.
    while (state_->localFolder.size() > 1 && state_->localFolder.back() == '/')
        state_->localFolder.pop_back();
    state_->syncDays = SyncDays;
    state_->stationType = StationType;
    state_->now = Now;
    state_->port = Port;
    state_->limits = limits;
    // The lambda holds its own copy of the pointer, so State lives as long as either side needs
    // it.
    std::shared_ptr<State> s = state_;
    state_->thread = std::thread([s] {
        // The lowest priority this thread may take.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
        s->execute();
        {
            // ended is set under the mutex before the notify. A WaitFor that has just checked the
            // predicate and is about to sleep therefore cannot miss the wake-up.
            std::lock_guard<std::mutex> lock(s->mutex);
            s->ended = true;
        }
        s->endedCv.notify_all();
    });
}

TthreadTCP::~TthreadTCP()
{
    StopWithin(3000);
}

void TthreadTCP::StopWithin(int ms)
{
    // The flag is set first so a running transfer aborts at its next progress callback. Calling
    // this twice does no harm, because after a join or detach the thread is no longer joinable.
    Terminate();
    if (!state_->thread.joinable())
        return;
    if (WaitFor(ms))
        state_->thread.join();
    else
        state_->thread.detach();  // it holds its own state and ends at its next transfer callback
}

void TthreadTCP::Terminate()
{
    state_->terminated = true;
}

bool TthreadTCP::Running() const
{
    return !state_->ended.load();
}

bool TthreadTCP::WaitFor(int ms)
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    // Returns true as soon as ended is set, at once if it already is, and false when ms pass
    // first.
    return state_->endedCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return state_->ended.load(); });
}

int TthreadTCP::ReturnValue() const
{
    return state_->returnValue.load();
}

int32_t TthreadTCP::FileCount() const
{
    return state_->fileCount.load();
}

std::string TthreadTCP::CurrentFile() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->currentFile;
}

std::string TthreadTCP::ErrorText() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->error;
}

// ---- the walk ---------------------------------------------------------------

void TthreadTCP::State::fail(const std::string& what)
{
    // Only the first error is kept, so a later "stopped" or skip message does not overwrite the
    // original cause.
    std::lock_guard<std::mutex> lock(mutex);
    if (error.empty())
        error = what;
}

std::string TthreadTCP::State::url(const std::string& absolutePath, bool folder) const
{
    std::string h = host;
    // A host containing ":" is taken as an IPv6 literal and bracketed, unless it already begins
    // with "[".
    if (h.find(':') != std::string::npos && h.front() != '[')
        h = "[" + h + "]";
    // "%2F" as the first path part makes curl start from the server's root instead of the login
    // folder, so absolutePath is read from "/". Each non-empty segment is escaped on its own, so
    // the slashes between segments stay literal.
    std::string u = "ftp://" + h + ":" + std::to_string(port) + "/%2F";
    std::size_t i = 0;
    bool first = true;
    while (i < absolutePath.size()) {
        const auto next = absolutePath.find('/', i);
        const std::string seg = absolutePath.substr(i, next == std::string::npos ? std::string::npos : next - i);
        if (!seg.empty()) {
            char* e = curl_easy_escape(curl, seg.data(), static_cast<int>(seg.size()));
            u += (first ? "" : "/") + std::string(e ? e : "");
            curl_free(e);
            first = false;
        }
        if (next == std::string::npos)
            break;
        i = next + 1;
    }
    if (folder)
        u += "/";
    return u;
}

bool TthreadTCP::State::perform(const std::string& what)
{
    // Cleared so that a message left from an earlier transfer is not reported for this one.
    curlError[0] = 0;
    const CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK)
        return true;
    // An abort by onProgress, or any failure once Terminate has been called, is reported as
    // "stopped" rather than with curl's text.
    if (rc == CURLE_ABORTED_BY_CALLBACK || terminated)
        fail("stopped");
    else
        fail(what + ": " + (curlError[0] ? curlError : curl_easy_strerror(rc)));
    return false;
}

namespace {

size_t appendListing(char* data, size_t size, size_t n, void* user)
{
    auto* out = static_cast<std::string*>(user);
    // Returning less than was given makes curl end the transfer with a write error, so a listing
    // over the limit fails instead of growing without bound.
    if (out->size() + size * n > kListingLimit)
        return 0;
    out->append(data, size * n);
    return size * n;
}

// The local file a fetch writes, and the error that stopped its writing.
struct LocalFile {
    std::FILE* f = nullptr;
    int error = 0;
};

size_t writeFile(char* data, size_t size, size_t n, void* user)
{
    auto* out = static_cast<LocalFile*>(user);
    if (std::fwrite(data, size, n, out->f) == n)
        return size * n;
    // The short count ends the transfer, and fetch then blames the local disk through error. A
    // failed fwrite may leave errno at 0, in which case EIO is recorded.
    out->error = errno ? errno : EIO;
    return 0;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A non-zero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK once Terminate has set
    // the flag.
    return static_cast<std::atomic<bool>*>(user)->load() ? 1 : 0;
}

} // namespace

bool TthreadTCP::State::list(const std::string& folder, std::vector<TFtpEntry>& entries)
{
    std::string text;
    // One handle serves every request, so the URL, the write function and its target are set again
    // for each listing; text only has to live through perform.
    curl_easy_setopt(curl, CURLOPT_URL, url(folder, true).c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendListing);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &text);
    if (!perform("listing " + folder))
        return false;
    entries = ParseListing(text, now);
    return true;
}

std::string TthreadTCP::Q61Name(TDateTime Modified, const std::string& ServerName)
{
    // The end of the server's name after its first seven characters, joined
    // to the time by one "_" even where that end begins with one.
    std::size_t start = ServerName.size() > 7 ? 7 : 0;
    // Worked example: "abcdefg_rest.txt" starts at index 7, skips the "_", keeps "rest.txt", and
    // yields the twelve-digit stamp followed by "_rest.txt". A name of seven characters or fewer
    // starts at 0 and loses only its leading underscores.
    start = std::min(ServerName.find_first_not_of('_', start), ServerName.size());
    // An end that keeps nothing before the name's extension ("x_ctd03.txt"
    // keeps ".txt") would give every such file of the minute one name, and
    // only the first would be fetched: the whole name is kept instead.
    const std::size_t dot = ServerName.find_last_of('.');
    const bool nothingKept =
        start == ServerName.size() || ServerName[start] == '.' || (dot != std::string::npos && start > dot);
    return FormatStamp(Modified, "yyyymmddhhnn") + "_" + (nothingKept ? ServerName : ServerName.substr(start));
}

bool TthreadTCP::State::localTarget(const std::string& folder, const TFtpEntry& e, std::string& dir,
                                    std::string& name) const
{
    // Files of this station type go straight under localFolder, into a folder named "20" plus the
    // first four characters of the file name, with no subfolder for the remote folder.
    if (stationType == kTypeKtr9) {
        dir = localFolder + "/20" + e.Name.substr(0, 4);
        name = e.Name;
        return true;
    }
    // For other types, the last element of the remote folder becomes a local subfolder. If
    // IsSafeServerName refuses that element, the file is refused.
    const std::string sub = lastElement(folder);
    if (!sub.empty() && !IsSafeServerName(sub))
        return false;
    const std::string base = sub.empty() ? localFolder : localFolder + "/" + sub;
    // Entries listed with a time of day go into a yyyymm folder under a name from Q61Name. The
    // others are sorted by the first four characters of their name, as in the case above.
    if (e.HasTimeOfDay) {
        dir = base + "/" + FormatStamp(e.Modified, "yyyymm");
        name = Q61Name(e.Modified, e.Name);
    } else {
        dir = base + "/20" + e.Name.substr(0, 4);
        name = e.Name;
    }
    return true;
}

// A file the local disk does not take (a name too long for it, no room, no
// right to write) is left for the next read; the walk goes on with the
// others, and does not count as complete.
void TthreadTCP::State::skip(const std::string& remotePath, const std::string& why)
{
    // The skip is traced at once and kept as the error if it is the first. skipped keeps execute
    // from reporting success, while the walk still goes on.
    const std::string text = "skipped " + remotePath + ": " + why;
    platform::trace("FTP " + host + ": " + text);
    fail(text);
    ++skipped;
}

TthreadTCP::State::Fetched TthreadTCP::State::fetch(const std::string& remotePath, const std::string& dir,
                                                     const std::string& name)
{
    const std::string target = dir + "/" + name;
    const std::string partial = target + ".part";
    // Data goes to "name.part" and takes the final name only when complete. A target that
    // downloadListedFiles finds existing, and treats as done, is therefore never a partial file.
    LocalFile out{std::fopen(partial.c_str(), "wb")};
    if (!out.f) {
        skip(remotePath, "cannot write " + partial + ": " + ErrnoText(errno));
        return Fetched::Skipped;
    }
    setCurrentFile(partial);
    curl_easy_setopt(curl, CURLOPT_URL, url(remotePath, false).c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out);
    curlError[0] = 0;
    const CURLcode rc = curl_easy_perform(curl);
    std::string local;  // what the local disk refused
    // The checks keep the first local failure: a write refused during the transfer, then flush or
    // fsync, then close. Each later one is recorded only if nothing before it was.
    if (out.error != 0)
        local = "cannot write " + partial + ": " + ErrnoText(out.error);
    else if (rc == CURLE_OK && (std::fflush(out.f) != 0 || ::fsync(::fileno(out.f)) != 0))
        local = "cannot write " + partial + ": " + ErrnoText(errno);
    if (std::fclose(out.f) != 0 && rc == CURLE_OK && local.empty())
        local = "cannot write " + partial + ": " + ErrnoText(errno);
    // The rename comes after fsync, so the final name appears only once the data is on disk.
    if (rc == CURLE_OK && local.empty() && ::rename(partial.c_str(), target.c_str()) != 0)
        local = "cannot rename " + partial + ": " + ErrnoText(errno);
    const bool ok = rc == CURLE_OK && local.empty();
    // Any failure removes the partial file, and fileCount counts only files that reached their
    // final name.
    if (!ok)
        ::unlink(partial.c_str());
    else
        ++fileCount;
    setCurrentFile({});
    if (ok)
        return Fetched::Yes;
    // A stop ends the walk, and a local disk failure is a skip after which the walk goes on. Any
    // other curl failure, such as a lost connection, ends the walk.
    if (rc == CURLE_ABORTED_BY_CALLBACK || terminated) {
        fail("stopped");
        return Fetched::Failed;
    }
    if (!local.empty()) {
        skip(remotePath, local);
        return Fetched::Skipped;
    }
    fail("fetching " + remotePath + ": " + (curlError[0] ? curlError : curl_easy_strerror(rc)));
    return Fetched::Failed;
}

bool TthreadTCP::State::downloadListedFiles(const std::string& folder, int depth,
                                            const std::vector<TFtpEntry>& entries)
{
    for (const auto& e : entries) {
        if (e.Type == TFtpEntry::Directory) {
            // Subfolders are queued, not entered, which keeps the walk breadth first. A folder one
            // level past kMaxDepth, or with a refused name, is passed over silently.
            if (!IsSafeServerName(e.Name) || depth + 1 > kMaxDepth)
                continue;
            const std::string child = collapseSlashes(folder + "/" + e.Name);
            if (visited.insert(child).second)
                folders.emplace_back(child, depth + 1);
        } else if (e.Type == TFtpEntry::File) {
            // Checked before each file so that a stop ends the walk between transfers, even in a
            // long listing.
            if (terminated)
                return false;
            // Names are compared with the cutoff as plain strings, and only names that sort after
            // it are fetched.
            if (!(e.Name > cutoff))
                continue;
            std::string dir, name;
            if (!IsSafeServerName(e.Name) || !localTarget(folder, e, dir, name)) {
                platform::trace("FTP " + host + ": name refused: " + folder + "/" + e.Name);
                continue;
            }
            const std::string remotePath = collapseSlashes(folder + "/" + e.Name);
            if (!makeFolders(dir)) {
                skip(remotePath, "cannot create " + dir + ": " + ErrnoText(errno));
                continue;
            }
            // An existing local file is kept and never fetched again, so repeated runs fetch only
            // what is new.
            if (exists(dir + "/" + name))
                continue;
            if (fetch(remotePath, dir, name) == Fetched::Failed)
                return false;
        }
    }
    return true;
}

void TthreadTCP::State::execute()
{
    returnValue = 0;
    cutoff = CutOff(now, syncDays);
    curl = curl_easy_init();
    if (!curl) {
        const std::string why = platform::curlUnavailable();
        fail(why.empty() ? "no FTP client" : "no FTP client: " + why);
        return;
    }
    // Milliseconds are rounded up to whole seconds, with a minimum of 1: 1500 gives 2, and 0 gives
    // 1.
    const auto seconds = [](int ms) { return std::max(1L, static_cast<long>((ms + 999) / 1000)); };
    // The handle accepts ftp URLs only.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    // With a worker thread, curl must not use signals for its timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.ConnectMs));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds(limits.IdleMs));
    // A transfer slower than 1 byte per second for the whole idle time is aborted, so a stalled
    // connection ends.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, seconds(limits.IdleMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.TransferMs));
    // Makes one CWD to the whole folder path, then issues the file command.
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    // Progress callbacks must be enabled for onProgress to see Terminate.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &terminated);

    const auto walk = [&]() -> bool {
        if (terminated)
            return false;
        // Log in and list the server's root; the login folder is where the walk
        // starts unless the station's own folder is found there.
        std::vector<TFtpEntry> root;
        // Listing the root is the first request, so it also performs the login; any failure here
        // ends the walk with curl's error.
        if (!list("/", root))
            return false;
        const char* entry = nullptr;
        std::string current = "/";
        // The entry path is the folder the login landed in; current stays "/" if the server
        // reports none.
        if (curl_easy_getinfo(curl, CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK && entry && *entry)
            current = entry;
        if (terminated)
            return false;
        for (const auto& e : root) {
            const std::string name = platform::trimEnd(e.Name, "/");
            // A root folder named like the user, in any letter case, marks the station's own
            // folder, and the walk then starts in its "ctd" subfolder.
            if (e.Type == TFtpEntry::Directory && IsSafeServerName(name) && platform::equalIgnoringCase(name, user)) {
                current = collapseSlashes("/" + name + "/ctd");
                break;
            }
        }
        // The start folder is marked as visited so that a listing leading back to it does not
        // queue it again.
        visited.insert(current);
        std::vector<TFtpEntry> entries;
        if (!list(current, entries) || !downloadListedFiles(current, 0, entries))
            return false;
        while (!folders.empty()) {
            // Copied out, because pop_front destroys the front element.
            const auto [folder, depth] = folders.front();
            folders.pop_front();
            if (terminated || !list(folder, entries) || !downloadListedFiles(folder, depth, entries))
                return false;
        }
        return true;
    };
    const bool complete = walk();
    curl_easy_cleanup(curl);
    curl = nullptr;
    // A complete walk with skips leaves returnValue at 0, its skips already traced. An incomplete
    // walk traces its first error; "stopped" is recorded only if no error was recorded before it.
    if (complete && skipped == 0) {
        returnValue = 1;
    } else if (!complete) {
        if (terminated)
            fail("stopped");
        platform::trace("FTP " + host + ": " + error);
    }
}

} // namespace remote

} // namespace kvcomm
