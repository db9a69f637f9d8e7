#pragma once
// Runs a scope with LC_NUMERIC set to the given locale, restoring it after.
#include <clocale>
#include <string>

namespace kvtest {

class NumericLocale {
public:
    explicit NumericLocale(const char* name)
    {
        old_ = std::setlocale(LC_NUMERIC, nullptr);
        ok_ = std::setlocale(LC_NUMERIC, name) != nullptr;
    }
    ~NumericLocale() { std::setlocale(LC_NUMERIC, old_.c_str()); }
    NumericLocale(const NumericLocale&) = delete;
    NumericLocale& operator=(const NumericLocale&) = delete;
    bool ok() const { return ok_; }

private:
    std::string old_;
    bool ok_;
};

} // namespace kvtest
