#pragma once
// How far a long piece of work has come, shared between the worker thread that
// does it and the window that shows it: the work counts `done` of `total` as it
// goes and, once `cancel` is set, stops at its next look by throwing Cancelled.
#include <atomic>
#include <cstddef>
#include <stdexcept>

namespace vyt {

struct Progress {
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> total{0};
    std::atomic<bool> cancel{false};
};

class Cancelled : public std::runtime_error {
public:
    explicit Cancelled(const char* what = "Conversion cancelled") : std::runtime_error(what) {}
};

} // namespace vyt
