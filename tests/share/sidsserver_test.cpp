// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' SiDS server itself: it refuses what a strict server refuses, so
// that a submission it accepts is one a real server takes.

#include "sidsserver.h"

#include <gtest/gtest.h>

namespace velkor::test {
namespace {

// The status code of one request sent as raw bytes.
int StatusOf(std::uint16_t port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = LoopbackAddress(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return -1;
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    // The buffer is zeroed and one byte is kept back from recv, so the text is terminated when
    // atoi reads it.
    char reply[64] = {};
    const ssize_t got = ::recv(fd, reply, sizeof reply - 1, 0);
    ::close(fd);
    // "HTTP/1.1 " takes nine characters, so the three digits of the status stand at offsets 9 to
    // 11. A reply of 12 bytes or fewer, or a failed recv, gives -1, which matches no expected
    // status.
    return got > 12 ? std::atoi(reply + 9) : -1;
}

// Content-Length is computed from the body given, so a row that shortens or lengthens the body
// still sends a well-framed request and is judged by its fields alone.
std::string Post(const std::string& body,
                 const std::string& type = "application/x-www-form-urlencoded") {
    return std::string("POST ") + SidsTestServer::kPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
           "Content-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

TEST(SidsTestServer, RefusesWhatAStrictServerRefuses) {
    const std::string good =
        "noradID=99999&source=PA3XYZ&timestamp=2024-09-04T00%3A00%3A22.000Z&frame=01AB"
        "&locator=longLat&longitude=3.2E&latitude=45.1N&version=velkor-1.3";
    // Returns a changed copy of the good body, with the first occurrence of `from` replaced. The
    // text must occur in it: otherwise find gives npos and replace throws. An empty `to` removes
    // the text, which is how the version field goes missing.
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string body = good;
        return body.replace(body.find(from), from.size(), to);
    };
    // The server is narrower than the form's reader need be: lower-case hex and a timestamp
    // without milliseconds are refused. The last two rows fail by content type and by method
    // rather than by a field.
    const struct {
        const char* name;
        std::string request;
        int status;
    } cases[] = {
        {"as it should be", Post(good), 201},
        {"lower-case hex", Post(with("01AB", "01ab")), 400},
        {"odd hex digits", Post(with("01AB", "01A")), 400},
        {"no milliseconds", Post(with("22.000Z", "22Z")), 400},
        {"signed longitude", Post(with("3.2E", "-3.2")), 400},
        {"latitude past 99", Post(with("45.1N", "145.1N")), 400},
        {"a field twice", Post(good + "&source=X"), 400},
        {"a field missing", Post(with("&version=velkor-1.3", "")), 400},
        {"NORAD number 0", Post(with("99999", "0")), 400},
        {"other locator", Post(with("longLat", "JO22")), 400},
        {"JSON", Post(good, "application/json"), 400},
        {"GET", std::string("GET ") + SidsTestServer::kPath + " HTTP/1.1\r\n\r\n", 400},
    };
    // One server takes all the requests, so its two lists can be compared with the totals after
    // the loop.
    SidsTestServer server;
    std::size_t refused = 0;
    for (const auto& row : cases) {
        EXPECT_EQ(StatusOf(server.Port(), row.request), row.status) << row.name;
        if (row.status == 400) ++refused;
    }
    // Only the first row expects 201. The other eleven must all be recorded as malformed, so a
    // refusal that was answered but not recorded would show here.
    EXPECT_EQ(server.Accepted().size(), 1u);
    EXPECT_EQ(server.Malformed().size(), refused);
}

}  // namespace
}  // namespace velkor::test
