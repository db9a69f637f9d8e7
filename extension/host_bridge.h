#pragma once
// The library's side of the host bridge: the host services handed over by
// the terminal program, the seawater callback, the property operations and
// the text hand-over. Header-only accessors, so that a part of the library
// and its tests reach the host without the shared library.
#include <cstddef>
#include <cstdint>
#include <string>

#include "extension/host_services.h"

namespace vyt {

inline const HostServices*& hostSlot()
{
    static const HostServices* h = nullptr;
    return h;
}

// The host services; nullptr until the terminal program handed them over.
inline const HostServices* host() { return hostSlot(); }

// True when the host offers the member (set and within the size it knows).
#define VYT_HOST_HAS(h, member) \
    ((h) && (h)->member && (h)->size >= offsetof(HostServices, member) + sizeof((h)->member))

// The seawater routines of the terminal program by index (VYT_FORMULA_*);
// the conversion receives this as its older-equation callback.
inline double formula(int32_t index, double a, double b, double c)
{
    const HostServices* h = host();
    if (!VYT_HOST_HAS(h, formula))
        return -999;
    return h->formula(index, a, b, c);
}

// Sets a control's text (caption of a window, check box or value field).
inline void nativeText(VytObject control, const std::string& text)
{
    const HostServices* h = host();
    if (VYT_HOST_HAS(h, setText) && control)
        h->setText(control, text.c_str());
}

// The object-valued property "Title" of an axis: the host offers the axis
// title's caption directly on the axis, so the axis stands for its title.
inline VytObject property(VytObject object) { return object; }

// Writes a text-valued published property by name: "Title" of a series and
// "Caption" of an axis title. Any other name is skipped silently.
inline void textProperty(VytObject object, const std::string& name, const std::string& text)
{
    const HostServices* h = host();
    if (!object)
        return;
    if (name == "Title" && VYT_HOST_HAS(h, setSeriesTitle))
        h->setSeriesTitle(object, text.c_str());
    else if (name == "Caption" && VYT_HOST_HAS(h, setAxisTitle))
        h->setAxisTitle(object, text.c_str());
}

// Installs the host services (the exported VytAttachHost calls it); the
// library's questions to the user then go through the host's prompt.
void attachHost(const HostServices* services);

} // namespace vyt
