#pragma once
// The binding of the extension library VYT_Import151: the event gateway
// CallVytNative and the two entry points that the import and merge commands
// call directly. The library is the file the launcher verified and handed
// over, or without the launcher the one beside the program; it is loaded on
// first use and never unloaded. Without it every event answers 0, so the program
// behaves as if no extension were present.
#include <cstdint>
#include <mutex>
#include <string>

namespace kvui {

// The events raised towards the extension library, with the place that raises
// them. Arguments travel pointer-sized; objects go as opaque pointers.
enum VytNativeCode : int32_t {
    vnImportFile = 1,          // import command, file chosen (A window, B path)
    vnSetOpening = 2,          // a measurement set is about to be read
    vnGraphTime = 3,           // time-graph button
    vnMultigraph = 4,          // multigraph button
    vnList = 5,                // list button
    vnMultigraphRange = 6,     // multigraph fills a range (A window, B first, C last)
    vnMultigraphReadout = 8,   // multigraph shows one record (A window, B index)
    vnOpenDialog = 9,          // File/Open in place of its dialog (A the dialog)
    vnMultigraphDestroy = 10,  // multigraph window going
    vnCloseFile = 11,          // File/Close file, and the end of a set (CloseMeasFile)
    vnGraphDepth = 17,         // depth-graph button
    vnMultigraphBase = 18,     // multigraph graph-base choice clicked
    vnMultigraphDowncast = 19, // multigraph down-cast box clicked
    vnRefresh = 20,            // the main window refreshes its views
    vnMenuTime = 21,           // Graph menu, time graph of a quantity
    vnMenuDepth = 22,          // Graph menu, depth graph of a quantity
    vnMenuDepthTime = 23,      // pop-up graph items, current base
    vnDetectClose = 30,        // detection dialog closes (notification)
    vnDetectResult = 31,       // Detect command ends (notification)
    vnReceivedChar = 32,       // every received character (A byte, B position)
    vnLinkClosed = 34,         // a link closes (notification, A the link)
    vnImportCommand = 40,      // import command entered (A window, B sender)
    vnDownload = 41,           // download button (A window, B sender)
};

// The library file looked for beside the program.
inline constexpr const char* kExtensionFileName = "libVYT_Import151.so";
// Set by the launcher: the descriptor (decimal) of the library file it
// verified, open in this process. The gateway loads the library through it,
// so the file that was checked is the file that runs.
inline constexpr const char* kLibraryDescriptorVariable = "VYT_IMPORT_FD";

// Takes over what the launcher hands the program when it starts it from a
// descriptor: the library's descriptor (kept from the program's own child
// processes) and the process name (which such a start leaves as the
// descriptor's number). Called first thing at start; later calls do nothing.
void adoptLauncherHandOver();
// Shown when Convert or Merge cannot reach the library.
std::string extensionLoadMessage();
inline constexpr const char* kExtensionLoadCaption = "MEVO OV - Import";

using VytNativeProc = int32_t (*)(int32_t code, intptr_t a, intptr_t b, intptr_t c);
using VytImportProc = int32_t (*)(intptr_t owner, const char* fileName);
using VytMergeProc = int32_t (*)(intptr_t owner);
// The optional export through which the program hands its host services to
// the library before the first event.
using VytAttachHostProc = void (*)(const void* host);
inline constexpr const char* kAttachHostExport = "VytAttachHost";

class ExtensionBinding {
public:
    static ExtensionBinding& instance();

    // Raises an event: binds the library when needed and returns its answer,
    // 0 when the library or its entry point is missing. A load that failed is
    // tried again only at the next view refresh (code 20), not on every byte.
    // Raised off the user-interface thread, the event is queued to it and the
    // answer is 0.
    int32_t callNative(int32_t code, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0);

    // The direct entry points; nullptr when the library or the export is
    // missing (the caller shows extensionLoadMessage()).
    VytImportProc bindImport();
    VytMergeProc bindMerge();

    // Where the library is looked for: the folder set here, else the file
    // the launcher handed over, else the program's own folder.
    void setFolder(const std::string& folder);
    std::string libraryPath() const;

    // Host services handed to the library right after it loaded.
    void setHost(const void* host) { host_ = host; }

    bool loaded() const { return handle_ != nullptr; }
    bool loadFailed() const { return failed_; }
    const std::string& lastError() const { return error_; }

    // Forgets the cached entry points so that a test can bind another
    // library folder; the loaded library itself stays in the process.
    void resetForTests();

private:
    void* load();
    void* symbol(const char* name);

    std::recursive_mutex mutex_;
    std::string folder_;
    void* handle_ = nullptr;
    VytNativeProc native_ = nullptr;
    VytImportProc import_ = nullptr;
    VytMergeProc merge_ = nullptr;
    bool failed_ = false;
    bool attached_ = false;
    const void* host_ = nullptr;
    std::string error_;
};

// The gateway of the program: ExtensionBinding::instance().callNative.
int32_t CallVytNative(int32_t code, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0);

// Four letters packed into a 32-bit tag, the first letter most significant
// ("SMGR" = 0x534D4752).
constexpr int32_t fourCharTag(const char (&s)[5])
{
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
                                static_cast<uint32_t>(static_cast<unsigned char>(s[3])));
}
inline constexpr int32_t kTagImportLegacy = fourCharTag("ASCI");
inline constexpr int32_t kTagMerge = fourCharTag("SMGR");
inline constexpr int32_t kTagInterval = fourCharTag("VYTI");
inline constexpr int32_t kTagTimeDate = fourCharTag("VYTT");

// The folder of the running program.
std::string programFolder();

} // namespace kvui
