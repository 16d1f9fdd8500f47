// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line of velkor-dump.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "endpoint.h"
#include "failure.h"
#include "station.h"

namespace velkor {

enum class DumpFormat { Text, Csv, Json };

// --submit: the frames of the captures (or of the recording) to SiDS servers.
struct SubmitRequest {
    std::vector<std::string> servers;  // from the command line; else station.conf's
    bool dryRun = false;               // print the requests, send nothing
    std::string stationPath;           // --station; empty: the default station.conf
    // Given on the command line, over station.conf's.
    std::optional<std::string> source;
    std::optional<std::pair<double, double>> location;  // latitude, longitude
    std::optional<std::uint32_t> norad;
    // station.conf with the command line's values over it (ResolveSubmission).
    Station station;
};

// --events and --check: the satellite's health instead of its frames.
enum class HealthMode { None, Events, Check };

struct DumpOptions {
    DumpFormat format = DumpFormat::Text;
    HealthMode health = HealthMode::None;
    std::optional<std::string> limits;  // --limits FILE
    bool writeHex = false;
    bool help = false;
    std::vector<std::string> captures;  // several only for a table (--format=csv)
    std::optional<Endpoint> listen;     // live reception instead of captures
    std::string record;                 // with listen: the capture recorded into, if any
    std::optional<SubmitRequest> submit;
};

// The arguments after the program name. Throws UsageError (exit status 2,
// the usage on standard error).
DumpOptions ParseArguments(std::span<const std::string_view> args);

// Whether the command line asks for --check, whose wrong command lines are
// told as a monitoring plugin tells them.
bool AsksForCheck(std::span<const std::string_view> args);

// --help prints both.
extern const char* const kSynopsis;     // the command lines
extern const char* const kOptionsHelp;  // what each option does

}  // namespace velkor
