#pragma once
// The terminal program's detection dialog as the host describes it to the
// library with event 30: its port elements, each with its role text, its
// probe's state and the text the probe received.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "extension/host_services.h"

namespace devtest {

// The dialog; attach() offers it through the host services, the dialog
// itself is the object passed with event 30.
struct Detection {
    struct Row {
        std::string role;
        VytProbeState probe;
        std::string received;
    };
    std::vector<Row> rows;

    void attach(HostServices& h)
    {
        h.detectionPortCount = [](VytObject d) -> int32_t { return static_cast<int32_t>(of(d).rows.size()); };
        h.detectionProbe = [](VytObject d, int32_t i, VytProbeState* s) -> int32_t {
            if (i < 0 || i >= static_cast<int32_t>(of(d).rows.size()))
                return 0;
            *s = of(d).rows[static_cast<std::size_t>(i)].probe;
            return 1;
        };
        h.detectionRole = [](VytObject d, int32_t i, char* buffer, size_t capacity) {
            return copy(of(d).rows[static_cast<std::size_t>(i)].role, buffer, capacity);
        };
        h.detectionReceived = [](VytObject d, int32_t i, char* buffer, size_t capacity) {
            return copy(of(d).rows[static_cast<std::size_t>(i)].received, buffer, capacity);
        };
    }
    static Detection& of(VytObject d) { return *static_cast<Detection*>(d); }
    static size_t copy(const std::string& s, char* buffer, size_t capacity)
    {
        if (capacity > 0) {
            const size_t n = std::min(s.size(), capacity - 1);
            std::memcpy(buffer, s.data(), n);
            buffer[n] = '\0';
        }
        return s.size();
    }
};

// A finished probe that found an instrument on its own link.
inline VytProbeState found(uint32_t port) { return {1, 0, 1, 2, 1, port, 1}; }

} // namespace devtest
