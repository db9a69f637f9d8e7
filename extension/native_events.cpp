// The native-dataset side of the extension events: the shell's dispatcher
// reaches the native datasets through this adapter, registered when the
// library loads.
#include "extension/import/native.h"
#include "extension/shell.h"

namespace {

class NativeDatasetEvents : public vyt::NativeEvents {
public:
    bool active() const override { return vytnative::state().active; }
    int32_t importFile(intptr_t mainWindow, const char* path) override
    {
        return vytnative::nativeEvent1(mainWindow, path);
    }
    void setOpening() override { vytnative::loadNative(); }
    int32_t openDialog(intptr_t dialog) override { return vytnative::nativeEvent9(dialog); }
    void multigraphDestroyed(intptr_t window) override
    {
        if (graphPart() && graphPart()->isGraph(window))
            graphPart()->destroyed(window);
    }
    void closeFile() override { vytnative::nativeEvent11(); }
    void refreshCaption(intptr_t mainWindow) override
    {
        if (graphPart())
            graphPart()->mainCaption(mainWindow);
        else if (vytnative::hooks().loaded)
            vytnative::hooks().loaded();
    }
    int32_t openGraph(intptr_t mainWindow, bool multigraph, vyt::GraphBase base, int32_t group) override
    {
        return graphPart() ? graphPart()->open(mainWindow, multigraph, base, group) : 0;
    }
    int32_t openDataWindow(intptr_t mainWindow) override
    {
        if (!vytnative::hooks().openDataWindow)
            return 0;
        vytnative::hooks().openDataWindow(mainWindow);
        return 1;
    }
    bool isNativeGraph(intptr_t window) const override { return graphPart() && graphPart()->isGraph(window); }
    void refill(intptr_t window, int64_t first, int64_t last) override
    {
        if (graphPart())
            graphPart()->refill(window, first, last);
    }
    void readout(intptr_t window, int64_t index) override
    {
        if (graphPart())
            graphPart()->readout(window, index);
    }
    bool rowTime(int64_t row, bool dayNumber, double& out) override
    {
        double v = 0;
        const int32_t r = dayNumber ? vytnative::nativeEvent13(static_cast<intptr_t>(row), &v)
                                    : vytnative::nativeEvent12(static_cast<intptr_t>(row), &v);
        if (r)
            out = v;
        return r != 0;
    }
    void releaseDrawingGuard() override
    {
        if (graphPart())
            graphPart()->releaseDrawingGuard();
    }

private:
    static vyt::NativeGraph* graphPart() { return vyt::parts().graph; }
};

NativeDatasetEvents g_events;

const bool g_registered = [] {
    vyt::parts().native = &g_events;
    return true;
}();

} // namespace
