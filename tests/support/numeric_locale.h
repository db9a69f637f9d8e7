#pragma once
// Runs a scope with one locale category (LC_NUMERIC for NumericLocale) set to
// the given locale, restoring it after.
#include <clocale>
#include <string>

namespace kvtest {

class CategoryLocale {
public:
    CategoryLocale(int category, const char* name) : category_(category)
    {
        old_ = std::setlocale(category_, nullptr);
        ok_ = std::setlocale(category_, name) != nullptr;
    }
    ~CategoryLocale() { std::setlocale(category_, old_.c_str()); }
    CategoryLocale(const CategoryLocale&) = delete;
    CategoryLocale& operator=(const CategoryLocale&) = delete;
    bool ok() const { return ok_; }

private:
    int category_;
    std::string old_;
    bool ok_;
};

class NumericLocale : public CategoryLocale {
public:
    explicit NumericLocale(const char* name) : CategoryLocale(LC_NUMERIC, name) {}
};

} // namespace kvtest
