// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// velkor-server --add-member NAME: the password asked twice on the terminal,
// without echo, and the settings line of its hash printed.

#include <string>

namespace velkor::server {

// Returns the exit status: 0 once the line is printed, 1 when the passwords
// differ, are empty or cannot be read.
int AddMember(const std::string& name);

}  // namespace velkor::server
