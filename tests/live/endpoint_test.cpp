// SPDX-License-Identifier: GPL-3.0-or-later
#include "endpoint.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

// Pins down how ParseEndpoint tells a TCP address from a serial device, and the exact message for
// text it refuses. Rows of two tables go through the parser: accepted ones are compared on the
// fields of their kind and on Text(), refused ones on the EndpointError thrown. In a serial row
// the two shared columns hold the device and the baud rate.
struct Good {
    const char* text;
    Endpoint::Kind kind;
    const char* hostOrDevice;
    unsigned portOrBaud;
    const char* shown;  // Text()
};

TEST(ParseEndpoint, ReadsWhatTheUserWrites) {
    using Kind = Endpoint::Kind;
    // Colons may belong to a device path: the by-path name ending in ":1.0-port0" stays whole and
    // gets 9600 baud, while a final ":38400" is split off as the rate. "[::1]:8001" gives the host
    // "::1", and Text() puts the brackets back. Ports 1 and 65535 are the ends of the range.
    const std::vector<Good> cases = {
        {"localhost:8001", Kind::Tcp, "localhost", 8001, "localhost:8001"},
        {"127.0.0.1:1", Kind::Tcp, "127.0.0.1", 1, "127.0.0.1:1"},
        {"modem.shack.example:65535", Kind::Tcp, "modem.shack.example", 65535,
         "modem.shack.example:65535"},
        {"[::1]:8001", Kind::Tcp, "::1", 8001, "[::1]:8001"},
        {"[fe80::1%eth0]:8001", Kind::Tcp, "fe80::1%eth0", 8001, "[fe80::1%eth0]:8001"},
        {"/dev/ttyUSB0", Kind::Serial, "/dev/ttyUSB0", 9600, "/dev/ttyUSB0:9600"},
        {"/dev/ttyUSB0:19200", Kind::Serial, "/dev/ttyUSB0", 19200, "/dev/ttyUSB0:19200"},
        {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", Kind::Serial,
         "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", 9600,
         "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0:9600"},
        {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0:38400", Kind::Serial,
         "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", 38400,
         "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0:38400"},
        {"/dev/tnc:a/ttyS0", Kind::Serial, "/dev/tnc:a/ttyS0", 9600, "/dev/tnc:a/ttyS0:9600"},
    };
    for (const Good& c : cases) {
        const Endpoint endpoint = ParseEndpoint(c.text);
        EXPECT_EQ(endpoint.kind, c.kind) << c.text;
        if (c.kind == Kind::Tcp) {
            EXPECT_EQ(endpoint.host, c.hostOrDevice) << c.text;
            EXPECT_EQ(endpoint.port, c.portOrBaud) << c.text;
        } else {
            EXPECT_EQ(endpoint.device, c.hostOrDevice) << c.text;
            EXPECT_EQ(endpoint.baud, c.portOrBaud) << c.text;
        }
        EXPECT_EQ(endpoint.Text(), c.shown) << c.text;
    }
}

TEST(ParseEndpoint, RefusesWhatNamesNoEndpoint) {
    // Ports 0 and 65536 lie just outside the range. A number alone is not enough for a baud rate:
    // 12345 is refused as no known rate, and "+9600" for its sign.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"", "give HOST:PORT or a device path"},
        {"localhost", "give HOST:PORT or a device path"},
        {":8001", "give HOST:PORT or a device path"},
        {"localhost:", "the port is a number from 1 to 65535"},
        {"localhost:0", "the port is a number from 1 to 65535"},
        {"localhost:65536", "the port is a number from 1 to 65535"},
        {"localhost:80a", "the port is a number from 1 to 65535"},
        {"::1:8001", "an IPv6 address is written [ADDRESS]:PORT"},
        {"[::1]", "an IPv6 address is written [ADDRESS]:PORT"},
        {"[not-v6]:8001", "an IPv6 address is written [ADDRESS]:PORT"},
        {"/dev/ttyUSB0:12345", "no such baud rate (1200, 9600, 19200 ...)"},
        {"/dev/ttyUSB0:abc", "no such baud rate (1200, 9600, 19200 ...)"},
        {"/dev/ttyUSB0:-9600", "no such baud rate (1200, 9600, 19200 ...)"},
        {"/dev/ttyUSB0:9600x", "no such baud rate (1200, 9600, 19200 ...)"},
        {"/dev/ttyUSB0:", "no such baud rate (1200, 9600, 19200 ...)"},
        {"/dev/ttyUSB0:+9600", "no such baud rate (1200, 9600, 19200 ...)"},
        {"ttyUSB0", "give HOST:PORT or a device path"},
    };
    for (const auto& [text, why] : cases) {
        try {
            ParseEndpoint(text);
            // Reached only if nothing was thrown; the failure is noted and the remaining rows
            // still run.
            ADD_FAILURE() << "'" << text << "' was taken";
        } catch (const EndpointError& error) {
            // The message quotes the whole input first, as in "'localhost:0': the port is a number
            // from 1 to 65535".
            EXPECT_EQ(std::string(error.what()), "'" + std::string(text) + "': " + why);
        }
    }
}

}  // namespace
}  // namespace velkor
