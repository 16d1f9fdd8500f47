// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// velkor-server's settings: a configuration file of `key = value` lines, then
// the command line's options of the same names over it.

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "failure.h"
#include "server.h"

namespace velkor::server {

struct Settings {
    ServerOptions server;
    std::string database;                  // the SQLite file
    std::string config;                    // the file read, empty when none
    std::optional<std::string> limits;     // the limits file over the built-in limits
    std::optional<std::string> addMember;  // --add-member NAME: print its settings line
    bool help = false;
};

extern const char* const kUsage;

// The database when none is named: $XDG_DATA_HOME/velkor/server.db, else
// ~/.local/share/velkor/server.db.
std::string DefaultDatabase();

// Reads the command line (and the file named by --config). Throws UsageError.
Settings ParseSettings(std::span<const std::string_view> args);

// The limits values are judged by: the built-in ones, and over them the
// limits file of the settings when one is named. Throws the core's
// LimitsError for a missing or bad file.
LimitsTable LoadServerLimits(const Settings& settings);

}  // namespace velkor::server
