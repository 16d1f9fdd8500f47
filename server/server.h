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

#include "alarms.h"
#include "fieldlimits.h"
#include "fieldseries.h"
#include "health.h"
#include "healthstore.h"
#include "members.h"
#include "notifier.h"
#include "ratelimit.h"
#include "store.h"
#include "submission.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace velkor::server {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8073;  // 0: any free port
    SubmissionRules rules;
    // A callsign from one address: a station uploading days it recorded
    // offline. Per address too, so that nobody can spend a station's rate.
    Rate perSource{20, 5000};
    Rate perAddress{100, 20000};  // a gateway forwarding for many stations
    // Callsigns not heard before that one address may bring in a day, so
    // that nobody can fill the station list and the tables with made-up ones.
    int newCallsignsPerDay = 100;
    std::size_t maxRequestBytes = 8192;
    int threads = 256;  // most of them wait for a commit
    // Behind a reverse proxy: the sender's address is the last one the proxy
    // added to X-Forwarded-For.
    bool trustForwardedFor = false;
    LimitsTable limits;     // what the frames' values are judged by
    int silenceHours = 12;  // not hearing the satellite this long is a silence
    // The least time between two judgings of the frames come meanwhile.
    std::int64_t judgePauseMs = 1000;
    std::vector<Member> members;      // who may sign in; none: nobody
    int sessionHours = 12;            // a session's life
    Rate loginsPerAddress{0.1, 10};   // sign-in attempts from one address
    Rate loginsPerName{1.0 / 60, 5};  // and for one member's name
    NotifySettings notify;            // whom to tell of a red alarm, a silence
};

using WallClock = std::function<std::int64_t()>;  // milliseconds since 1970
std::int64_t SystemNowMs();

// Whether `host`:`port` can be listened on now (a port in use, a port below
// 1024 for an ordinary user ...), tried with a socket closed again: so that a
// server that cannot serve says why before it creates anything. Port 0 (any)
// always can. Throws Error with the reason.
void CheckCanListen(const std::string& host, int port);

class TelemetryServer {
  public:
    // Without `health` the frames are not judged: no events, no alarms.
    TelemetryServer(store::FrameStore& store, ServerOptions options, WallClock clock = SystemNowMs,
                    store::HealthStore* health = nullptr);
    ~TelemetryServer();

    // Binds the listening socket; returns the port. Throws Error.
    int Bind();
    // Serves until Stop() (from another thread or a signal watcher).
    void Run();
    void Stop();

  private:
    void Route();
    void RouteHealth();
    void RouteAlarmChange(const char* action,
                          std::function<std::optional<store::StoredAlarm>(
                              const std::string& field, const std::string& member,
                              const httplib::Request& request, httplib::Response& response)>
                              change);
    void RouteSessions();
    void StartHealth(store::HealthStore& health);
    // The member signed in by the request's session; none without one.
    std::optional<std::string> MemberOf(const httplib::Request& request);
    // The sender's address, or the proxy's word for it when trusted.
    std::string SenderAddress(const httplib::Request& request) const;

    store::FrameStore& store_;
    ServerOptions options_;
    WallClock clock_;
    RateLimiter perSource_;
    RateLimiter perAddress_;
    RateLimiter newCallsigns_;  // per address, refilled through the day
    FieldSeries series_;
    std::unique_ptr<HealthWatch> health_;
    std::unique_ptr<Notifier> notifier_;  // none without targets
    std::unique_ptr<AlarmBook> alarms_;
    Members members_;
    Sessions sessions_;
    RateLimiter loginsPerAddress_;
    RateLimiter loginsPerName_;
    std::counting_semaphore<> passwordsBeingChecked_{2};  // each takes 64 MiB for a while
    std::unique_ptr<httplib::Server> http_;
    int listening_ = -1;  // the listening socket
    std::counting_semaphore<> tablesBeingWritten_{2};
};

}  // namespace velkor::server
