#pragma once
// The failure text of a call, for tables that list expected errors beside
// expected successes.
#include <stdexcept>
#include <string>

namespace kvtest {

// What f() throws as std::runtime_error, or "" when it returns normally.
template <class F>
std::string errorOf(F&& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

} // namespace kvtest
