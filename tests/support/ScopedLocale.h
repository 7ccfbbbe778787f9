// A test's stretch under one of the C library's locales, given back as it was
// after. A locale that this machine has not generated cannot be had:
// Active() says so, and the test skips with Missing()'s words
// (scripts/setup.sh generates the locales the guide names).
#pragma once

#include <clocale>
#include <string>

namespace qx::test {

class ScopedLocale {
public:
    // `name` ("pl_PL.UTF-8") for every category.
    explicit ScopedLocale(const std::string& name)
        : before_(std::setlocale(LC_ALL, nullptr)), name_(name),
          active_(std::setlocale(LC_ALL, name.c_str()) != nullptr) {}
    ~ScopedLocale() { std::setlocale(LC_ALL, before_.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    bool Active() const { return active_; }
    std::string Missing() const {
        return "the locale " + name_ + " is not generated here (scripts/setup.sh generates it)";
    }

private:
    std::string before_;
    std::string name_;
    bool active_ = false;
};

} // namespace qx::test
