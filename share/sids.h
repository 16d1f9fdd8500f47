// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Simple Downlink Share Convention: one HTTP POST a frame, its fields
// form-encoded, as the satellite teams' servers and SatNOGS DB take them.

#include <cstdint>
#include <string>

#include "bytes.h"
#include "station.h"

namespace velkor {

// Where `--submit` sends when neither the command line nor station.conf names
// a server: SatNOGS DB's telemetry endpoint. Used only when the user asks.
inline constexpr const char* kDefaultServer = "https://db.satnogs.org/api/telemetry/";

// The body of the POST of one frame (`frame` unescaped, `rxMillis` its
// reception time in milliseconds since 1970): noradID, source, timestamp,
// frame, locator, longitude, latitude, version, in that order. The station
// must have everything MissingForSubmission asks for.
std::string SidsForm(const Station& station, Bytes frame, std::int64_t rxMillis);

// "2024-09-04T00:00:22.000Z"
std::string SidsTimestamp(std::int64_t rxMillis);
// "3.2E", "45.1N": degrees without sign, then the hemisphere.
std::string SidsLongitude(double degrees);
std::string SidsLatitude(double degrees);

}  // namespace velkor
