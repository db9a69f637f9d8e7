// The library shell: the exported entry points, the event dispatcher and the
// hand-over of the host services. Every entry point catches once and shows
// the failure itself; no exception leaves the library.
#include <QApplication>

#include <exception>
#include <stdexcept>

#include "extension/host_bridge.h"
#include "extension/import/ui/window_helpers.h"
#include "extension/shell.h"
#include "platform/prompt.h"
#include "platform/settings.h"
#include "platform/trace.h"

#define VYT_EXPORT extern "C" __attribute__((visibility("default")))

namespace vyt {
namespace {

// The library's questions go to the terminal program's prompt.
class HostPrompt : public platform::Prompt {
public:
    platform::Answer ask(const platform::Message& m) override
    {
        const HostServices* h = host();
        if (!VYT_HOST_HAS(h, ask))
            return platform::Answer::Cancel;
        const VytMessage msg{m.text.c_str(),
                             m.caption.c_str(),
                             static_cast<int32_t>(m.icon),
                             static_cast<int32_t>(m.buttons),
                             static_cast<int32_t>(m.defaultAnswer),
                             m.beep ? 1 : 0};
        return static_cast<platform::Answer>(h->ask(&msg));
    }

    std::optional<std::string> chooseFile(const platform::FileChoice& c) override
    {
        const HostServices* h = host();
        if (!VYT_HOST_HAS(h, chooseFile))
            return std::nullopt;
        const VytFileChoice choice{static_cast<int32_t>(c.kind), c.title.c_str(),      c.filter.c_str(),
                                   c.filterIndex,                c.defaultExt.c_str(), c.initialDir.c_str(),
                                   c.fileName.c_str()};
        std::string result;
        if (!h->chooseFile(&choice, &take, &result))
            return std::nullopt;
        return result;
    }

    std::optional<std::string> enterText(const platform::TextQuery& q) override
    {
        const HostServices* h = host();
        if (!VYT_HOST_HAS(h, enterText))
            return std::nullopt;
        std::string result;
        if (!h->enterText(q.caption.c_str(), q.label.c_str(), q.value.c_str(), &take, &result))
            return std::nullopt;
        return result;
    }

private:
    static void take(void* context, const char* text) { *static_cast<std::string*>(context) = text ? text : ""; }
};

HostPrompt g_hostPrompt;

bool nativeActive()
{
    NativeEvents* n = parts().native;
    return n && n->active();
}

int32_t tagOf(intptr_t component)
{
    const HostServices* h = host();
    if (!component || !VYT_HOST_HAS(h, tag))
        return -1;
    return h->tag(reinterpret_cast<VytObject>(component));
}

bool graphBaseIsDepth(intptr_t mainWindow)
{
    const HostServices* h = host();
    return VYT_HOST_HAS(h, graphBaseIsDepth) && h->graphBaseIsDepth(reinterpret_cast<VytObject>(mainWindow));
}

} // namespace

void attachHost(const HostServices* services)
{
    hostSlot() = services;
    if (VYT_HOST_HAS(services, ask))
        platform::setPrompt(&g_hostPrompt);
    // The program's settings store is the library's too: one state of the
    // files (a store kept aside or held) and one writer.
    platform::useSettingsStore(VYT_HOST_HAS(services, settingsStore) ? services->settingsStore : nullptr);
}

int32_t dispatchEvent(int32_t code, intptr_t a, intptr_t b, intptr_t c)
{
    Parts& p = parts();
    if (code >= evFirstDeviceCode)
        return p.device ? p.device(code, a, b, c) : 0;

    switch (code) {
    case evRefresh:
        if (p.device)
            p.device(code, a, b, c);
        if (a) {
            for (const auto& f : p.onRefresh)
                f(a);
        }
        if (nativeActive())
            p.native->refreshCaption(a);
        return 0;
    case evImportFile:
        return p.native ? p.native->importFile(a, reinterpret_cast<const char*>(b)) : 0;
    case evSetOpening:
        if (p.native)
            p.native->setOpening();
        return 0;
    case evCloseFile:
        if (p.native)
            p.native->closeFile();
        return 0;
    case evMultigraphDestroy:
        if (p.native)
            p.native->multigraphDestroyed(a);
        return 0;
    case evOpenDialog:
        return p.native ? p.native->openDialog(a) : 0;
    default:
        break;
    }

    if (!nativeActive())
        return 0;
    NativeEvents& n = *p.native;
    switch (code) {
    case evGraphTime:
    case evGraphDepth:
    case evMultigraph:
        return n.openGraph(a, code == evMultigraph, code == evGraphDepth ? GraphBase::Depth : GraphBase::Time, -1);
    case evMenuTime:
    case evMenuDepth:
    case evMenuDepthTime: {
        GraphBase base = GraphBase::Time;
        if (code == evMenuDepth || (code == evMenuDepthTime && graphBaseIsDepth(a)))
            base = GraphBase::Depth;
        return n.openGraph(a, false, base, tagOf(b));
    }
    case evList:
        return n.openDataWindow(a);
    case evMultigraphRange:
    case evMultigraphBase:
    case evMultigraphDowncast:
        if (!n.isNativeGraph(a))
            return 0;
        if (code == evMultigraphRange)
            n.refill(a, b, c);
        else
            n.refill(a, -1, -1);
        return 1;
    case evMultigraphReadout:
        if (!n.isNativeGraph(a))
            return 0;
        n.readout(a, b);
        return 1;
    case evRowSeconds:
    case evRowDayNumber: {
        auto* out = reinterpret_cast<double*>(b);
        double v = 0;
        if (!out || !n.rowTime(a, code == evRowDayNumber, v))
            return 0;
        *out = v;
        return 1;
    }
    default:
        return 0;
    }
}

} // namespace vyt

VYT_EXPORT void VytAttachHost(const void* host)
{
    vyt::attachHost(static_cast<const HostServices*>(host));
}

VYT_EXPORT int32_t VytNative(int32_t code, intptr_t a, intptr_t b, intptr_t c)
{
    try {
        return vyt::dispatchEvent(code, a, b, c);
    } catch (const std::exception& e) {
        try {
            if (vyt::parts().native)
                vyt::parts().native->releaseDrawingGuard();
            vyt::error(QApplication::activeWindow(), e.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            if (vyt::parts().native)
                vyt::parts().native->releaseDrawingGuard();
            vyt::error(QApplication::activeWindow(), "Native import failed");
        } catch (...) {
        }
    }
    return code == vyt::evImportFile ? 1 : 0;
}

VYT_EXPORT int32_t VytImport(intptr_t owner, const char* fileName)
{
    try {
        if (!vyt::parts().import)
            throw std::runtime_error("Import failed. Original file was not changed.");
        vyt::parts().import(owner, fileName ? fileName : "");
        return 1;
    } catch (const std::exception& e) {
        try {
            vyt::error(reinterpret_cast<QWidget*>(owner), e.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            vyt::error(reinterpret_cast<QWidget*>(owner), "Import failed. Original file was not changed.");
        } catch (...) {
        }
    }
    return 1;
}

VYT_EXPORT int32_t VytMerge(intptr_t owner)
{
    try {
        if (vyt::parts().merge)
            vyt::parts().merge(owner);
        else
            platform::trace("Merge window not available in this build");
    } catch (const std::exception& e) {
        try {
            platform::showError(e.what(), "MEVO OV - Merge");
        } catch (...) {
        }
    } catch (...) {
        try {
            platform::showError("Cannot open Merge window", "MEVO OV - Merge");
        } catch (...) {
        }
    }
    return 1;
}
