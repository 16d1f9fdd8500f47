// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The locales of regions that write numbers with a decimal comma, and running
// code with the process's number categories set to one of them.

#include <clocale>
#include <string>
#include <vector>

namespace velkor::test {

// Installed by scripts/install-deps.sh.
inline const std::vector<std::string> kDecimalCommaLocales = {"de_DE.UTF-8", "fr_FR.UTF-8"};

// Sets the C library's number categories (LC_NUMERIC, LC_MONETARY) to `name`
// for the lifetime of the object; Installed() is false when that locale is
// missing, and nothing changed.
class NumberLocale {
  public:
    explicit NumberLocale(const std::string& name)
        : numeric_(std::setlocale(LC_NUMERIC, nullptr)),
          monetary_(std::setlocale(LC_MONETARY, nullptr)) {
        installed_ = std::setlocale(LC_NUMERIC, name.c_str()) != nullptr &&
                     std::setlocale(LC_MONETARY, name.c_str()) != nullptr;
        if (!installed_) Restore();
    }
    ~NumberLocale() { Restore(); }
    NumberLocale(const NumberLocale&) = delete;
    NumberLocale& operator=(const NumberLocale&) = delete;

    bool Installed() const { return installed_; }

  private:
    void Restore() {
        std::setlocale(LC_NUMERIC, numeric_.c_str());
        std::setlocale(LC_MONETARY, monetary_.c_str());
    }

    std::string numeric_;
    std::string monetary_;
    bool installed_ = false;
};

}  // namespace velkor::test
