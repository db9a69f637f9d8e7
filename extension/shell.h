#pragma once
// The library shell's meeting point: the parts of the extension library
// (native datasets and graphs, device settings, Help-menu items, import and
// merge) register their answers here, and the exported entry points dispatch
// to them. The registry is header-only so that a part and its tests use it
// without the shared library; inside the library every part shares one copy.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vyt {

// Event codes of the extension gateway. Codes below 30 belong to import,
// conversion and native datasets; 30 and above to the device settings.
enum EventCode : int32_t {
    evImportFile = 1,
    evSetOpening = 2,
    evGraphTime = 3,
    evMultigraph = 4,
    evList = 5,
    evMultigraphRange = 6,
    evMultigraphReadout = 8,
    evOpenDialog = 9,
    evMultigraphDestroy = 10,
    evCloseFile = 11,
    evRowSeconds = 12,
    evRowDayNumber = 13,
    evGraphDepth = 17,
    evMultigraphBase = 18,
    evMultigraphDowncast = 19,
    evRefresh = 20,
    evMenuTime = 21,
    evMenuDepth = 22,
    evMenuDepthTime = 23,
    evFirstDeviceCode = 30,
};

// Graph base of a native graph.
enum class GraphBase { Time, Depth };

// The native-dataset side of the events (imported logger data opened as a
// measurement set, with its extra fields shown in the program's graphs).
class NativeEvents {
public:
    virtual ~NativeEvents() = default;
    // A set with a valid side file is open.
    virtual bool active() const = 0;
    // Event 1: 1 when the file was recognised (and imported), else 0.
    virtual int32_t importFile(intptr_t mainWindow, const char* path) = 0;
    // Event 2: forget the previous dataset, load the side file of the set
    // that is about to be read.
    virtual void setOpening() = 0;
    // Event 9: writes the waiting path into the open dialog; 1 when one waited.
    virtual int32_t openDialog(intptr_t dialog) = 0;
    // Event 10: the multigraph window `window` is being destroyed.
    virtual void multigraphDestroyed(intptr_t window) = 0;
    // Event 11: close the native graph, no dataset active any more.
    virtual void closeFile() = 0;
    // Event 20 while active: refresh the native caption.
    virtual void refreshCaption(intptr_t mainWindow) = 0;
    // Events 3, 4, 17, 21-23: show the dataset; group -1 = no preferred fields.
    // 1 when the library's graph shows it (the program's own graph is then
    // skipped), 0 when the library has no graph window to show it in.
    virtual int32_t openGraph(intptr_t mainWindow, bool multigraph, GraphBase base, int32_t group) = 0;
    // Event 5: the imported-fields window; its result is the answer.
    virtual int32_t openDataWindow(intptr_t mainWindow) = 0;
    // True when `window` is the multigraph the library opened for the dataset.
    virtual bool isNativeGraph(intptr_t window) const = 0;
    // Events 6, 18, 19: refill the native graph; first/last -1 = its own range.
    virtual void refill(intptr_t window, int64_t first, int64_t last) = 0;
    // Event 8: the native values of one row.
    virtual void readout(intptr_t window, int64_t index) = 0;
    // Events 12 and 13: the row's time (seconds from the first row, or the
    // program's day number); false when there is no such row.
    virtual bool rowTime(int64_t row, bool dayNumber, double& out) = 0;
    // Releases the drawing guard after a failure inside an event.
    virtual void releaseDrawingGuard() {}
};

// The library's own graph of a native dataset (its multigraph window).
class NativeGraph {
public:
    virtual ~NativeGraph() = default;
    // Shows the dataset; 1 when shown.
    virtual int32_t open(intptr_t mainWindow, bool multigraph, GraphBase base, int32_t group) = 0;
    // True when `window` is the graph window the library opened.
    virtual bool isGraph(intptr_t window) const = 0;
    // That window is being destroyed.
    virtual void destroyed(intptr_t window) = 0;
    // Refills it (first/last -1: its own range); shows the values of one row.
    virtual void refill(intptr_t window, int64_t first, int64_t last) = 0;
    virtual void readout(intptr_t window, int64_t index) = 0;
    virtual void releaseDrawingGuard() {}
    // Event 20 while a set is active: the main window's caption names the set.
    virtual void mainCaption(intptr_t /*mainWindow*/) {}
};

using DeviceEventProc = int32_t (*)(int32_t code, intptr_t a, intptr_t b, intptr_t c);
using ImportProc = int32_t (*)(intptr_t owner, const char* fileName);
using MergeProc = int32_t (*)(intptr_t owner);

struct Parts {
    NativeEvents* native = nullptr;   // native datasets
    NativeGraph* graph = nullptr;     // the library's graph of a native dataset
    DeviceEventProc device = nullptr; // codes 30 and above, and code 20 first
    ImportProc import = nullptr;      // the convert command's entry point
    MergeProc merge = nullptr;        // the merge window
    // Further work of every view refresh (code 20), after the device part:
    // the Help-menu items and the start-up update check.
    std::vector<std::function<void(intptr_t mainWindow)>> onRefresh;
};

inline Parts& parts()
{
    static Parts p;
    return p;
}

// The dispatcher behind the exported VytNative (no error handling: the
// entry point catches).
int32_t dispatchEvent(int32_t code, intptr_t a, intptr_t b, intptr_t c);

} // namespace vyt
