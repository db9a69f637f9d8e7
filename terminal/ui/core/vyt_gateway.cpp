/*
 * Finds, loads and binds the extension library that provides VytNative, VytImport and VytMerge.
 * The library is opened from a descriptor a launcher hands over through an environment variable,
 * else from a folder set with setFolder or the program's own folder. ExtensionBinding is one
 * process-wide instance: load opens the library once, symbol looks up entries and attaches the
 * host once, and the bind and call functions cache the entry points under mutex_.
 */
#include "terminal/ui/core/vyt_gateway.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/prompt.h"
#include "platform/settings.h"
#include "platform/trace.h"

namespace kvui {

std::string extensionLoadMessage()
{
    return std::string("Cannot load ") + kExtensionFileName +
           ". Keep this module beside the VYT executable.";
}

std::string programFolder()
{
    std::error_code ec;
    // The folder comes from the /proc/self/exe link; any error gives an empty folder, which
    // callers treat as unknown.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty())
        return {};
    return exe.parent_path().string();
}

namespace {

// A value of -1 means no descriptor was handed over.
int g_handedOver = -1;  // the library descriptor from the launcher

} // namespace

void adoptLauncherHandOver()
{
    static std::once_flag once;
    // The variable is examined once per process, however often load runs.
    std::call_once(once, [] {
        const char* text = std::getenv(kLibraryDescriptorVariable);
        if (!text || !*text)
            return;
        char* end = nullptr;
        const long fd = std::strtol(text, &end, 10);
        struct stat st {};
        // The text must be all digits, nonnegative and within int range, and it must name an open
        // regular file; otherwise the library is looked up by path.
        if (*end != '\0' || fd < 0 || fd > INT_MAX || fstat(static_cast<int>(fd), &st) != 0 || !S_ISREG(st.st_mode)) {
            platform::trace(std::string("The launcher's library descriptor ") + text +
                            " is not open; the library is looked for beside the program");
            return;
        }
        // Close-on-exec keeps child processes from inheriting the descriptor.
        fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        g_handedOver = static_cast<int>(fd);
        // Started from a descriptor, the process is named after its number.
        std::error_code ec;
        const std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).filename().string();
        if (!ec && !exe.empty())
            prctl(PR_SET_NAME, exe.substr(0, 15).c_str(), 0, 0, 0);
    });
}

ExtensionBinding& ExtensionBinding::instance()
{
    static ExtensionBinding binding;
    return binding;
}

void ExtensionBinding::setFolder(const std::string& folder)
{
    std::lock_guard lock(mutex_);
    folder_ = folder;
}

std::string ExtensionBinding::libraryPath() const
{
    // The handed-over descriptor is used only while no folder has been set, and it is opened
    // through its /proc/self/fd path.
    if (folder_.empty() && g_handedOver >= 0)
        return "/proc/self/fd/" + std::to_string(g_handedOver);
    const std::string folder = folder_.empty() ? programFolder() : folder_;
    if (folder.empty())
        return {};
    const std::string path = folder + "/" + kExtensionFileName;
    // Paths that do not fit PATH_MAX are refused as unknown.
    if (path.size() >= PATH_MAX)
        return {};
    return path;
}

void* ExtensionBinding::load()
{
    // A loaded handle is kept; after a failure each call tries again and overwrites error_.
    if (handle_)
        return handle_;
    adoptLauncherHandOver();
    const std::string path = libraryPath();
    if (path.empty()) {
        error_ = "the program's own folder is unknown";
        return nullptr;
    }
    // The library carries its own copy of the settings code: from now on
    // this copy is not the only one that writes the settings files.
    platform::setSoleSettingsWriter(false);
    // Its own dependencies resolve through the library's run path.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* e = dlerror();
        error_ = e ? e : "dlopen failed";
        platform::trace("Extension library not loaded: " + error_);
        return nullptr;
    }
    std::error_code ec;
    // With a descriptor, the link is read back so that the trace names the real file.
    const auto file = g_handedOver >= 0 && folder_.empty() ? std::filesystem::read_symlink(path, ec).string() : "";
    platform::trace("Extension library loaded: " + path + (file.empty() ? "" : " (" + file + ")"));
    return handle_;
}

void* ExtensionBinding::symbol(const char* name)
{
    if (!load())
        return nullptr;
    void* sym = dlsym(handle_, name);
    // Attaching is tried only once: attached_ is set on the first symbol found even when the
    // attach export is missing or host_ is unset.
    if (sym && !attached_) {
        attached_ = true;
        if (auto attach = reinterpret_cast<VytAttachHostProc>(dlsym(handle_, kAttachHostExport)); attach && host_)
            attach(host_);
    }
    return sym;
}

int32_t ExtensionBinding::callNative(int32_t code, intptr_t a, intptr_t b, intptr_t c)
{
    // Events belong to the user-interface thread; a worker's notification
    // (a link closing) is queued there.
    if (auto* app = QCoreApplication::instance(); app && QThread::currentThread() != app->thread()) {
        // The call is re-posted to the application thread and 0 is returned at once, so the caller
        // never sees the library's result.
        QMetaObject::invokeMethod(
            app, [this, code, a, b, c] { callNative(code, a, b, c); }, Qt::QueuedConnection);
        return 0;
    }
    VytNativeProc proc = native_;
    if (!proc) {
        std::lock_guard lock(mutex_);
        if (!native_) {
            // After a failed bind only vnRefresh tries again; other codes return 0 without
            // touching the library.
            if (failed_ && code != vnRefresh)
                return 0;
            native_ = reinterpret_cast<VytNativeProc>(symbol("VytNative"));
            failed_ = native_ == nullptr;
            // This message replaces error_ only when the library opened but lacks the entry, so a
            // load failure keeps its dlerror text.
            if (failed_ && handle_)
                error_ = "the library has no entry point VytNative";
        }
        proc = native_;
        if (!proc)
            return 0;
    }
    return proc(code, a, b, c);
}

VytImportProc ExtensionBinding::bindImport()
{
    std::lock_guard lock(mutex_);
    // A missing entry is not remembered, so the lookup is repeated on the next call.
    if (!import_)
        import_ = reinterpret_cast<VytImportProc>(symbol("VytImport"));
    return import_;
}

VytMergeProc ExtensionBinding::bindMerge()
{
    std::lock_guard lock(mutex_);
    if (!merge_)
        merge_ = reinterpret_cast<VytMergeProc>(symbol("VytMerge"));
    return merge_;
}

void ExtensionBinding::resetForTests()
{
    std::lock_guard lock(mutex_);
    // The handle is dropped without closing the library, and folder_ and the handed-over
    // descriptor stay as they are.
    handle_ = nullptr;
    native_ = nullptr;
    import_ = nullptr;
    merge_ = nullptr;
    failed_ = false;
    attached_ = false;
    error_.clear();
}

int32_t CallVytNative(int32_t code, intptr_t a, intptr_t b, intptr_t c)
{
    return ExtensionBinding::instance().callNative(code, a, b, c);
}

} // namespace kvui
