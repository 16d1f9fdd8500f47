// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every handler runs inside one guard: a failure ends the handler and is
// reported the way the event loop reports it; the program goes on.

#include <functional>
#include <string>

namespace velkor {

// Runs `handler`; on a Failure calls `report` with the message box text (final
// "." rule applied) and returns false. Running out of memory is reported as
// OutOfMemory, not with the library's text.
bool RunGuarded(const std::function<void()>& handler,
                const std::function<void(const std::string& boxText)>& report);

// The application title: the executable's file name up to its first dot, the
// first character unchanged and the rest in lower case.
std::string ApplicationTitle(const std::string& executablePath);

}  // namespace velkor
