// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the modem is: a KISS-over-TCP server or a serial TNC, as the user
// writes it.

#include <cstdint>
#include <string>
#include <string_view>

#include "failure.h"

namespace velkor {

inline constexpr unsigned kDefaultBaud = 9600;

struct Endpoint {
    enum class Kind { Tcp, Serial };
    Kind kind = Kind::Tcp;
    std::string host;              // Tcp: a host name or an IPv4/IPv6 address (no brackets)
    std::uint16_t port = 0;        // Tcp
    std::string device;            // Serial: the device path
    unsigned baud = kDefaultBaud;  // Serial: always 8 data bits, no parity, 1 stop bit, raw

    // As the user writes it: "host:8001", "[::1]:8001", "/dev/ttyUSB0:9600".
    std::string Text() const;
};

// A text that names no endpoint; what() says why.
class EndpointError : public Error {
  public:
    using Error::Error;
};

// "HOST:PORT" (a host name or IPv4 address), "[IPV6]:PORT", or a device path
// beginning with "/" with an optional ":BAUD" (9600 when not given): the last
// colon of the path's file name begins the rate, unless the whole path exists
// or it is one of the colons of a name under /dev/serial/by-path.
// Throws EndpointError.
Endpoint ParseEndpoint(std::string_view text);

}  // namespace velkor
