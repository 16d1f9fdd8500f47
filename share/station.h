// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The receiving station as the servers that take its frames know it, kept in
// station.conf (one "key = value" a line) and shared by velkor-dump and the
// telemetry window.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "failure.h"

namespace velkor {

struct Station {
    std::string callsign;
    std::optional<double> latitude;   // degrees, north positive
    std::optional<double> longitude;  // degrees, east positive
    std::optional<std::uint32_t> norad;
    std::vector<std::string> servers;  // SiDS URLs, in the order given
    bool submitWhileListening = false;
};

// station.conf cannot be read, or a line of it is not understood. The message
// names the file and the line.
class StationError : public Error {
  public:
    using Error::Error;
};

// $XDG_CONFIG_HOME/velkor/station.conf, else ~/.config/velkor/station.conf.
std::string DefaultStationPath();

// The station in `path`; an empty station when the file does not exist.
// Throws StationError.
Station ReadStation(const std::string& path);

// Writes `station` to `path` safely (a temporary file renamed over it),
// making its folder when missing. Throws StationError.
void WriteStation(const std::string& path, const Station& station);

// What a submission needs and `station` lacks, in words ("callsign",
// "location", "NORAD number"); empty when it can submit.
std::vector<std::string> MissingForSubmission(const Station& station);

// Values as the command line and the settings dialog take them. Nothing when
// the text is not one.
std::optional<double> ParseLatitude(const std::string& text);
std::optional<double> ParseLongitude(const std::string& text);
std::optional<std::uint32_t> ParseNorad(const std::string& text);
// "LAT,LON", as --location takes it.
std::optional<std::pair<double, double>> ParseLocation(const std::string& text);
// An http:// or https:// URL with a host.
bool IsServerUrl(const std::string& text);

}  // namespace velkor
