// SPDX-License-Identifier: GPL-3.0-or-later
#include "guard.h"

#include <cctype>
#include <filesystem>
#include <new>

#include "failure.h"

namespace velkor {

// Turns a handler's failure into one report and a false result, and derives the application title
// from the program's path. Exceptions other than the two caught here pass on to the caller.
bool RunGuarded(const std::function<void()>& handler,
                const std::function<void(const std::string& boxText)>& report) {
    try {
        handler();
        return true;
    } catch (const Failure& failure) {
        report(MessageBoxText(failure.what()));
        return false;
    } catch (const std::bad_alloc&) {
        report(MessageBoxText(OutOfMemory().what()));
        return false;
    }
}

std::string ApplicationTitle(const std::string& executablePath) {
    std::string name = std::filesystem::path(executablePath).filename().string();
    // Without a dot, find gives npos and the whole name stays. "VELKOR.main.exe" becomes "VELKOR",
    // then "Velkor".
    name = name.substr(0, name.find('.'));
    for (std::size_t i = 1; i < name.size(); ++i) {
        // The cast keeps bytes above 127 from reaching tolower as negative values, which is
        // undefined.
        name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    }
    return name;
}

}  // namespace velkor
