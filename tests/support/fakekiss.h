// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A KISS-over-TCP server on a loopback port for one test: it plays a script
// on each connection it accepts, in turn, then stops. For faults a real modem
// does not make on demand (bad bytes, cuts, a server that goes away).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bytes.h"
#include "fixtures.h"
#include "satframes.h"

namespace velkor::test {

// The IPv4 loopback address at `port` (0: any free port, when bound).
inline sockaddr_in LoopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// What the server sends on one connection: each piece with its own send, a
// short pause between pieces so that they arrive as separate reads.
struct KissSession {
    std::vector<ByteVector> pieces;
    bool hangUp = true;  // close the connection after the last piece; else wait for the end
};

// Pieces of one byte each.
inline std::vector<ByteVector> BytewisePieces(const ByteVector& bytes) {
    std::vector<ByteVector> pieces;
    for (std::uint8_t byte : bytes) pieces.push_back({byte});
    return pieces;
}

class FakeKissServer {
  public:
    // Later: the port is taken at once but refuses connections until Listen,
    // a modem that is not up yet.
    enum class Start { Now, Later };

    // On a free port of 127.0.0.1.
    explicit FakeKissServer(std::vector<KissSession> sessions, Start start = Start::Now)
        : sessions_(std::move(sessions)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = LoopbackAddress(0);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("fake KISS server: cannot bind");
        }
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        if (start == Start::Now) Listen();
    }
    ~FakeKissServer() { Stop(); }
    FakeKissServer(const FakeKissServer&) = delete;
    FakeKissServer& operator=(const FakeKissServer&) = delete;

    // Accepts from now on (once).
    void Listen() {
        if (thread_.joinable()) return;
        if (::listen(listener_, 4) != 0)
            throw std::runtime_error("fake KISS server: cannot listen");
        thread_ = std::thread([this] { Serve(); });
    }

    std::uint16_t Port() const { return port_; }
    int Accepted() const { return accepted_; }  // connections so far
    // When each connection was accepted, in order.
    std::vector<std::chrono::steady_clock::time_point> AcceptTimes() const {
        std::lock_guard lock(mutex_);
        return acceptTimes_;
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

    // Sends `bytes` on the connection open now (of a session that does not
    // hang up) beyond its script; false when none is open.
    bool Send(const ByteVector& bytes) const {
        const int fd = client_;
        return fd >= 0 && ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                              static_cast<ssize_t>(bytes.size());
    }

    // Closes the listener and any connection still open; waits for the server.
    void Stop() {
        if (listener_ < 0) return;
        ::shutdown(listener_, SHUT_RDWR);
        if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
        listener_ = -1;
    }

  private:
    void Serve() {
        for (const KissSession& session : sessions_) {
            client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client_ < 0) return;
            {
                std::lock_guard lock(mutex_);
                acceptTimes_.push_back(std::chrono::steady_clock::now());
            }
            ++accepted_;
            const int on = 1;
            ::setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            for (const ByteVector& piece : session.pieces) {
                if (::send(client_, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) break;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            if (!session.hangUp) {
                char byte;
                while (::recv(client_, &byte, 1, 0) > 0) {
                }
            }
            const int fd = client_;
            client_ = -1;
            ::close(fd);
        }
    }

    std::vector<KissSession> sessions_;
    int listener_ = -1;
    std::atomic<int> client_{-1};
    std::atomic<int> accepted_{0};
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::chrono::steady_clock::time_point> acceptTimes_;
    std::thread thread_;
};

// Whether a loopback TCP port is free to listen on now.
inline bool PortIsFree(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = LoopbackAddress(port);
    const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

// A free port from the registered range (1024 to 49151), for programs that
// take no other; where the search starts depends on the process.
inline std::uint16_t FreeRegisteredPort() {
    constexpr int kFirst = 20000, kCount = 49152 - kFirst;
    const int start = static_cast<int>(::getpid()) % kCount;
    for (int i = 0; i < kCount; ++i) {
        const auto port = static_cast<std::uint16_t>(kFirst + (start + i) % kCount);
        if (PortIsFree(port)) return port;
    }
    throw std::runtime_error("no free port");
}

}  // namespace velkor::test
