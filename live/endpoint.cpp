// SPDX-License-Identifier: GPL-3.0-or-later
#include "endpoint.h"

#include <algorithm>
#include <array>
#include <asio/ip/address_v6.hpp>
#include <charconv>
#include <filesystem>
#include <optional>

namespace velkor {

namespace {

// The rates a serial line can be set to here.
constexpr std::array<unsigned, 17> kBauds = {300,    600,    1200,   1800,   2400,   4800,
                                             9600,   19200,  38400,  57600,  115200, 230400,
                                             460800, 500000, 576000, 921600, 1000000};

// A decimal number with nothing else around it.
std::optional<unsigned long> Number(std::string_view text) {
    unsigned long value = 0;
    // from_chars skips no spaces and takes no plus sign, and for an unsigned value no minus
    // either. "80x" stops before the end of the text, and a number too large for the type comes
    // back as an error, so both give no value.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
    return value;
}

// `whole` is the endpoint as the user wrote it and serves only the message.
std::uint16_t Port(std::string_view text, std::string_view whole) {
    const auto port = Number(text);
    // The range is checked on the wide value, before the cast: 65537 would otherwise be narrowed
    // to port 1.
    if (!port || *port == 0 || *port > 65535) {
        throw EndpointError("'" + std::string(whole) + "': the port is a number from 1 to 65535");
    }
    return static_cast<std::uint16_t>(*port);
}

// Whether the colon at `colon` of a device path is one of the colons of a
// name under /dev/serial/by-path ("pci-0000:00:14.0-usb-0:2:1.0-port0"),
// whose last part holds a dot or a dash; anything else after the file name's
// last colon is the rate, written right or wrong.
bool PartOfAName(std::string_view text, std::size_t colon) {
    const std::string_view after = text.substr(colon + 1);
    // The first character after the colon is left out of the search, so ":-5" still counts as a
    // badly written rate and is refused. In the example above, "1.0-port0" follows the last colon
    // and the dot behind its "1" makes it part of the name.
    return after.size() > 1 && after.substr(1).find_first_of(".-") != std::string_view::npos;
}

Endpoint Serial(std::string_view text) {
    Endpoint endpoint;
    endpoint.kind = Endpoint::Kind::Serial;
    // The whole text is the device until a rate is split off; an early return keeps it so, with
    // the default rate.
    endpoint.device = std::string(text);
    const auto colon = text.rfind(':');
    // A colon before the last slash belongs to a directory. The file system is asked last, only
    // when the text alone leaves the colon looking like the start of a rate.
    if (colon == std::string_view::npos || colon < text.rfind('/') || PartOfAName(text, colon) ||
        std::filesystem::exists(endpoint.device)) {
        return endpoint;
    }
    // "/dev/ttyUSB0:19200" gives the device "/dev/ttyUSB0" and the rate 19200. A colon with
    // nothing after it gives no number and is refused, not read as the default rate.
    const auto baud = Number(text.substr(colon + 1));
    if (!baud || std::ranges::find(kBauds, *baud) == kBauds.end()) {
        throw EndpointError("'" + std::string(text) +
                            "': no such baud rate (1200, 9600, 19200 ...)");
    }
    endpoint.device = std::string(text.substr(0, colon));
    endpoint.baud = static_cast<unsigned>(*baud);
    return endpoint;
}

Endpoint Tcp(std::string_view text) {
    Endpoint endpoint;
    if (text.starts_with('[')) {
        const auto close = text.find("]:");
        asio::error_code error;
        if (close != std::string_view::npos) {
            // For "[::1]:8001" `close` is 4, so the host is the 3 characters from index 1, "::1",
            // and the port text begins at index 6.
            endpoint.host = std::string(text.substr(1, close - 1));
            // Parsed only for its error: the host is kept as text and resolved when connecting.
            asio::ip::make_address_v6(endpoint.host, error);
        }
        if (close == std::string_view::npos || error) {
            throw EndpointError("'" + std::string(text) +
                                "': an IPv6 address is written [ADDRESS]:PORT");
        }
        endpoint.port = Port(text.substr(close + 2), text);
        return endpoint;
    }
    const auto colon = text.rfind(':');
    // A colon at the very start, as in ":8001", leaves no host and is refused as well.
    if (colon == std::string_view::npos || colon == 0) {
        throw EndpointError("'" + std::string(text) + "': give HOST:PORT or a device path");
    }
    endpoint.host = std::string(text.substr(0, colon));
    // Without brackets "::1:8001" could be an address alone or an address and a port, so a colon
    // left in the host is refused.
    if (endpoint.host.find(':') != std::string::npos) {
        throw EndpointError("'" + std::string(text) +
                            "': an IPv6 address is written [ADDRESS]:PORT");
    }
    endpoint.port = Port(text.substr(colon + 1), text);
    return endpoint;
}

}  // namespace

std::string Endpoint::Text() const {
    // The rate is always written out, so "/dev/ttyUSB0" comes back as "/dev/ttyUSB0:9600".
    if (kind == Kind::Serial) return device + ":" + std::to_string(baud);
    // Tcp lets a colon into the host only from the bracketed form, so a colon is enough to tell
    // that the brackets must be put back.
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

Endpoint ParseEndpoint(std::string_view text) {
    // The first character alone decides. An empty text goes to Tcp, which refuses it for want of a
    // colon.
    return text.starts_with('/') ? Serial(text) : Tcp(text);
}

}  // namespace velkor
