// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A SiDS server for tests on a loopback port: it checks every request as a
// strict server does (method, path, content type, every field and its form)
// and keeps the frames it accepted, in order. It can refuse (500), hang,
// reset connections, answer 400 for one frame, or go away and come back.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fakekiss.h"

namespace velkor::test {

enum class SidsFault {
    None,
    Refuse,  // 500 for every request
    Busy,    // 429 (too many requests) for every request
    Hang,    // reads the request, never answers (until the fault changes)
    Reset,   // reads the request, then resets the connection
};

using SidsFields = std::map<std::string, std::string>;

class SidsTestServer {
  public:
    static constexpr const char* kPath = "/api/telemetry/";

    // Listens on 127.0.0.1 at `port`, or at a free port when 0.
    explicit SidsTestServer(std::uint16_t port = 0) : port_(port) { Listen(); }
    ~SidsTestServer() { GoAway(); }
    SidsTestServer(const SidsTestServer&) = delete;
    SidsTestServer& operator=(const SidsTestServer&) = delete;

    std::uint16_t Port() const { return port_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + kPath; }

    void SetFault(SidsFault fault) {
        {
            const std::lock_guard lock(mutex_);
            fault_ = fault;
        }
        changed_.notify_all();
    }
    // Answers 400 for this frame (upper-case hex, as sent) every time.
    void RejectFrame(const std::string& hex) {
        const std::lock_guard lock(mutex_);
        rejected_.insert(hex);
    }

    // Closes the listener and every connection: connections are refused.
    void GoAway() {
        if (!acceptor_.joinable()) return;
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        ::close(listener_);
        {
            const std::lock_guard lock(mutex_);
            for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);
        }
        for (std::thread& connection : connections_) connection.join();
        connections_.clear();
    }
    // Listens again, on the same port.
    void ComeBack() {
        if (!acceptor_.joinable()) Listen();
    }

    // The fields of each request accepted (answered 201), in order.
    std::vector<SidsFields> Accepted() const {
        const std::lock_guard lock(mutex_);
        return accepted_;
    }
    // Requests a strict server refuses as malformed, with the reason.
    std::vector<std::string> Malformed() const {
        const std::lock_guard lock(mutex_);
        return malformed_;
    }
    std::size_t Requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }
    std::size_t Connections() const { return connectionCount_; }

    // Waits (at most `limit`) until `count` requests have been accepted.
    bool WaitForAccepted(std::size_t count,
                         std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return accepted_.size() >= count; });
    }
    bool WaitForRequests(std::size_t count,
                         std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return requests_ >= count; });
    }

  private:
    void Listen() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address = LoopbackAddress(port_);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0) {
            throw std::runtime_error("SiDS test server: cannot listen");
        }
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        stopping_ = false;
        acceptor_ = std::thread([this] { Accept(); });
    }

    void Accept() {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            ++connectionCount_;
            const std::lock_guard lock(mutex_);
            open_.insert(fd);
            connections_.emplace_back([this, fd] { Serve(fd); });
        }
    }

    // One connection: requests answered in turn while the client keeps it.
    void Serve(int fd) {
        std::string buffer;
        while (!stopping_) {
            std::string head, body;
            if (!ReadRequest(fd, buffer, head, body)) break;
            {
                const std::lock_guard lock(mutex_);
                ++requests_;
            }
            changed_.notify_all();
            // A request that hangs is never answered: once the fault is over the
            // client has long given up, so its connection is just closed.
            if (WaitWhileHanging() || stopping_) break;
            const SidsFault fault = Fault();
            if (fault == SidsFault::Reset) {
                const linger reset{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                break;
            }
            const int status = fault == SidsFault::Refuse ? 500
                               : fault == SidsFault::Busy ? 429
                                                          : Judge(head, body);
            const std::string text = status == 201 ? "{}" : "refused";
            const std::string reply = "HTTP/1.1 " + std::to_string(status) +
                                      (status == 201 ? " Created" : " Error") +
                                      "\r\nContent-Type: application/json\r\nContent-Length: " +
                                      std::to_string(text.size()) + "\r\n\r\n" + text;
            if (::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) break;
        }
        {
            const std::lock_guard lock(mutex_);
            open_.erase(fd);
        }
        ::close(fd);
    }

    // True when it hung.
    bool WaitWhileHanging() {
        std::unique_lock lock(mutex_);
        const bool hung = fault_ == SidsFault::Hang;
        changed_.wait(lock, [&] { return fault_ != SidsFault::Hang || stopping_; });
        return hung;
    }

    SidsFault Fault() const {
        const std::lock_guard lock(mutex_);
        return fault_;
    }

    // The head (request line and headers) and the body of the next request.
    static bool ReadRequest(int fd, std::string& buffer, std::string& head, std::string& body) {
        std::size_t end;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (!ReadMore(fd, buffer)) return false;
        }
        head = buffer.substr(0, end + 2);
        const std::size_t length = ContentLength(head);
        while (buffer.size() < end + 4 + length) {
            if (!ReadMore(fd, buffer)) return false;
        }
        body = buffer.substr(end + 4, length);
        buffer.erase(0, end + 4 + length);
        return true;
    }

    static bool ReadMore(int fd, std::string& buffer) {
        char chunk[4096];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    // A header's value; empty when the request has none.
    static std::string Header(const std::string& head, const std::string& name) {
        std::string lower = head;
        std::string wanted = "\r\n" + name + ":";
        for (std::string* text : {&lower, &wanted}) {
            for (char& c : *text)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const auto at = lower.find(wanted);
        if (at == std::string::npos) return {};
        const auto start = head.find_first_not_of(" \t", at + wanted.size());
        return head.substr(start, head.find("\r\n", start) - start);
    }

    static std::size_t ContentLength(const std::string& head) {
        const std::string length = Header(head, "Content-Length");
        return length.empty() ? 0 : std::stoul(length);
    }

    // The answer a strict server gives: 201, or 400 with the reason kept.
    int Judge(const std::string& head, const std::string& body) {
        std::string problem = Problem(head, body);
        const SidsFields fields = DecodeForm(body);
        const std::lock_guard lock(mutex_);
        if (!problem.empty()) {
            malformed_.push_back(problem + ": " + body);
            return 400;
        }
        if (rejected_.contains(fields.at("frame"))) return 400;
        accepted_.push_back(fields);
        changed_.notify_all();
        return 201;
    }

    static std::string Problem(const std::string& head, const std::string& body) {
        if (!head.starts_with(std::string("POST ") + kPath + " HTTP/1.1\r\n"))
            return "request line";
        if (Header(head, "Content-Type") != "application/x-www-form-urlencoded") {
            return "content type";
        }
        if (Header(head, "Content-Length").empty()) return "no length";
        const SidsFields fields = DecodeForm(body);
        // Each field's form: '9' a digit, 'H' an upper-case hex digit, 'A' a
        // letter, digit, '/' or '-'; "*" after one: any number more of it.
        using Check = std::function<bool(const std::string&)>;
        static const std::map<std::string, Check> kFields = {
            {"noradID", [](auto& v) { return Fits(v, "9*") && v[0] != '0'; }},
            {"source", [](auto& v) { return Fits(v, "A*"); }},
            {"timestamp", [](auto& v) { return Fits(v, "9999-99-99T99:99:99.999Z"); }},
            {"frame", [](auto& v) { return Fits(v, "H*") && v.size() % 2 == 0; }},
            {"locator", [](auto& v) { return v == "longLat"; }},
            {"longitude", [](auto& v) { return IsDegrees(v, 3, "EW"); }},
            {"latitude", [](auto& v) { return IsDegrees(v, 2, "NS"); }},
            {"version", [](auto& v) { return !v.empty(); }},
        };
        if (fields.size() != kFields.size() || CountFields(body) != kFields.size()) {
            return "fields";
        }
        for (const auto& [name, check] : kFields) {
            const auto found = fields.find(name);
            if (found == fields.end() || !check(found->second)) return name;
        }
        return {};
    }

    static bool IsOf(char c, char kind) {
        const auto u = static_cast<unsigned char>(c);
        switch (kind) {
            case '9':
                return std::isdigit(u) != 0;
            case 'H':
                return std::isdigit(u) != 0 || (c >= 'A' && c <= 'F');
            case 'A':
                return std::isalnum(u) != 0 || c == '/' || c == '-';
            default:
                return c == kind;
        }
    }

    // Whether `text` has the form `pattern` (see Problem).
    static bool Fits(const std::string& text, const std::string& pattern) {
        if (pattern.size() == 2 && pattern[1] == '*') {
            return !text.empty() && std::all_of(text.begin(), text.end(),
                                                [&](char c) { return IsOf(c, pattern[0]); });
        }
        if (text.size() != pattern.size()) return false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (!IsOf(text[i], pattern[i])) return false;
        }
        return true;
    }

    // "52.1N": one to `digits` digits, optionally a point and more digits, a hemisphere.
    static bool IsDegrees(const std::string& text, std::size_t digits, const char* hemispheres) {
        if (text.size() < 2 || std::strchr(hemispheres, text.back()) == nullptr) return false;
        const std::string number = text.substr(0, text.size() - 1);
        const auto point = number.find('.');
        const std::string whole = number.substr(0, point);
        if (whole.size() > digits || !Fits(whole, "9*")) return false;
        return point == std::string::npos || Fits(number.substr(point + 1), "9*");
    }

    static std::size_t CountFields(const std::string& body) {
        return body.empty()
                   ? 0
                   : static_cast<std::size_t>(std::count(body.begin(), body.end(), '&')) + 1;
    }

    static SidsFields DecodeForm(const std::string& body) {
        SidsFields fields;
        std::size_t start = 0;
        while (start <= body.size() && !body.empty()) {
            std::size_t end = body.find('&', start);
            if (end == std::string::npos) end = body.size();
            const std::string pair = body.substr(start, end - start);
            const auto equals = pair.find('=');
            if (equals != std::string::npos) {
                fields[Decoded(pair.substr(0, equals))] = Decoded(pair.substr(equals + 1));
            }
            start = end + 1;
        }
        return fields;
    }

    static std::string Decoded(const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '+') {
                out += ' ';
            } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(text[i + 1]) &&
                       std::isxdigit(text[i + 2])) {
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += text[i];
            }
        }
        return out;
    }

    std::uint16_t port_;
    int listener_ = -1;
    std::thread acceptor_;
    std::vector<std::thread> connections_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> connectionCount_{0};

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::set<int> open_;
    SidsFault fault_ = SidsFault::None;
    std::set<std::string> rejected_;
    std::vector<SidsFields> accepted_;
    std::vector<std::string> malformed_;
    std::size_t requests_ = 0;
};

}  // namespace velkor::test
