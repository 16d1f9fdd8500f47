// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// velkor-server's HTTP side: SiDS submissions in, the stored frames out as
// tables, series and the dashboard page. Every answer is made from the store
// and the core; no request reaches the file system.

#include <cstdint>
#include <functional>
#include <memory>
#include <semaphore>
#include <string>

#include "fieldseries.h"
#include "ratelimit.h"
#include "store.h"
#include "submission.h"

namespace httplib {
class Server;
}

namespace velkor::server {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8073;  // 0: any free port
    SubmissionRules rules;
    Rate perSource{20, 5000};     // a station uploading days it recorded offline
    Rate perAddress{100, 20000};  // a gateway forwarding for many stations
    std::size_t maxRequestBytes = 8192;
    int threads = 256;  // most of them wait for a commit
    // Behind a reverse proxy: the sender's address is the last one the proxy
    // added to X-Forwarded-For.
    bool trustForwardedFor = false;
};

using Clock = std::function<std::int64_t()>;  // milliseconds since 1970
std::int64_t SystemNowMs();

class TelemetryServer {
  public:
    TelemetryServer(store::FrameStore& store, ServerOptions options, Clock clock = SystemNowMs);
    ~TelemetryServer();

    // Binds the listening socket; returns the port. Throws std::runtime_error.
    int Bind();
    // Serves until Stop() (from another thread or a signal watcher).
    void Run();
    void Stop();

  private:
    void Route();

    store::FrameStore& store_;
    ServerOptions options_;
    Clock clock_;
    RateLimiter perSource_;
    RateLimiter perAddress_;
    FieldSeries series_;
    std::unique_ptr<httplib::Server> http_;
    int listening_ = -1;  // the listening socket
    std::counting_semaphore<> tablesBeingWritten_{2};
};

}  // namespace velkor::server
