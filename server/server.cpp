// SPDX-License-Identifier: GPL-3.0-or-later
#include "server.h"

#include <httplib.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "answers.h"
#include "dashboard.h"
#include "frametables.h"
#include "tableformat.h"

namespace velkor::server {

namespace {

constexpr std::int64_t kDayMs = 24 * 3600 * 1000;
constexpr std::size_t kMostPoints = 10'000;
constexpr std::size_t kRecentFrames = 20;
constexpr std::size_t kMostReceptions = 20'000;
constexpr std::size_t kStationsPage = 100;
constexpr std::size_t kMostStations = 1000;

// The client stopped reading an answer being written.
struct ClientGone {};

void Answer(httplib::Response& response, int status, const std::string& text) {
    response.status = status;
    response.set_content(text + "\n", "text/plain; charset=utf-8");
}

// What a request's framing must hold before its body is read: the length
// told once (a proxy and the server reading two lengths differently could
// have a second request smuggled in the first's body), in digits, and told
// at all for a body (without it the body would be read until the connection
// closes). Empty when it holds; else the answer's status and text.
std::optional<std::pair<int, std::string>> FramingFault(const httplib::Request& request) {
    const std::size_t lengths = request.get_header_value_count("Content-Length");
    const std::string length = request.get_header_value("Content-Length");
    for (std::size_t i = 1; i < lengths; ++i) {
        if (request.get_header_value("Content-Length", i) != length)
            return std::pair(400, "Content-Length: given twice, with different values");
    }
    if (lengths > 0 && request.has_header("Transfer-Encoding"))
        return std::pair(400, "Content-Length and Transfer-Encoding: only one of them");
    if (lengths > 0 &&
        (length.empty() || length.find_first_not_of("0123456789") != std::string::npos)) {
        return std::pair(400, "Content-Length: not a number of bytes");
    }
    if (lengths == 0 && !request.has_header("Transfer-Encoding") &&
        (request.method == "POST" || request.method == "PUT" || request.method == "PATCH")) {
        return std::pair(411, "Content-Length: missing");
    }
    return std::nullopt;
}

// The HTTP library compresses any answer of a text type for a client that
// accepts it, at brotli's slowest quality (about a second a megabyte), with
// no setting to stop it: it goes by the request's Accept-Encoding alone. So
// the header is moved under a name of the server's own before routing: the
// library compresses nothing, the page's files are sent in the form
// compressed at build time, and the other answers, made per request, go as
// they are.
constexpr const char* kAcceptedEncodings = "Velkor-Accept-Encoding";

void TakeAcceptEncodingFromLibrary(const httplib::Request& request) {
    // The library hands the pre-routing handler its own request, made
    // without const for this exchange.
    auto& headers = const_cast<httplib::Headers&>(request.headers);
    headers.erase(kAcceptedEncodings);
    std::string accepted;
    const auto [first, last] = headers.equal_range("Accept-Encoding");
    for (auto header = first; header != last; ++header)
        accepted += (accepted.empty() ? "" : ",") + header->second;
    headers.erase("Accept-Encoding");
    if (!accepted.empty()) headers.emplace(kAcceptedEncodings, accepted);
}

std::string_view Trimmed(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t") + 1 - begin);
}

bool SameLetters(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Whether an Accept-Encoding list takes `coding`: named, or under `*`,
// with a quality above 0.
bool Accepts(std::string_view accepted, std::string_view coding) {
    std::optional<bool> named, any;
    while (!accepted.empty()) {
        const auto comma = accepted.find(',');
        const std::string_view item = accepted.substr(0, comma);
        accepted = comma == std::string_view::npos ? "" : accepted.substr(comma + 1);
        const auto semicolon = item.find(';');
        const std::string_view token = Trimmed(item.substr(0, semicolon));
        bool wanted = true;
        if (semicolon != std::string_view::npos) {
            const std::string_view param = Trimmed(item.substr(semicolon + 1));
            if (param.starts_with("q=") || param.starts_with("Q="))
                wanted = std::strtod(std::string(param.substr(2)).c_str(), nullptr) > 0;
        }
        if (SameLetters(token, coding)) named = wanted;
        if (token == "*") any = wanted;
    }
    return named.value_or(any.value_or(false));
}

struct Encoded {
    const char* coding;  // nullptr: as it is
    EncodedBytes bytes;
};

// The smallest form of a page's file the client takes.
Encoded PageFileForm(const DashboardFile& file, const httplib::Request& request) {
    const std::string accepted = request.get_header_value(kAcceptedEncodings);
    for (const CompressedForms& forms : CompressedDashboardFiles()) {
        if (forms.identity != file.data) continue;
        if (Accepts(accepted, "br")) return {"br", forms.brotli};
        if (Accepts(accepted, "gzip")) return {"gzip", forms.gzip};
    }
    return {nullptr, {file.data, file.size}};
}

// A handler that reads the store: a store that cannot be read answers 503.
httplib::Server::Handler Reading(httplib::Server::Handler handler) {
    // Covers only what happens while the handler runs, so a handler must finish reading the store
    // before it returns. Other exceptions pass through to the exception handler and become a 500.
    return [handler = std::move(handler)](const httplib::Request& request,
                                          httplib::Response& response) {
        try {
            handler(request, response);
        } catch (const store::StoreUnavailable&) {
            Answer(response, 503, "the frames cannot be read now");
        }
    };
}

// A time parameter: ISO 8601 UTC or milliseconds since 1970; `otherwise` when
// absent or empty.
std::optional<std::int64_t> TimeParam(const httplib::Request& request, const char* name,
                                      std::int64_t otherwise) {
    if (!request.has_param(name)) return otherwise;
    const std::string text = request.get_param_value(name);
    if (text.empty()) return otherwise;
    // ISO 8601 is tried first, and only a text it does not accept is read as milliseconds. Empty
    // optional means the text is neither, which the caller must tell apart from an absent
    // parameter.
    if (const auto time = ParseSidsTime(text)) return time;
    std::int64_t ms = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return ms;
}

// A whole-number parameter from `least` to `most`; `otherwise` when absent.
template <typename Number>
std::optional<Number> NumberParam(const httplib::Request& request, const char* name,
                                  Number otherwise, Number least, Number most) {
    // Only an absent parameter gets the default: one that is present but empty fails to parse and
    // is refused, unlike in TimeParam.
    if (!request.has_param(name)) return otherwise;
    const std::string text = request.get_param_value(name);
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < least || value > most)
        return std::nullopt;
    return value;
}

constexpr std::int64_t kMostShelvedMinutes = 7 * 24 * 60;
constexpr const char* kSessionCookie = "velkor_session";

std::string JsonText(std::string_view text) {
    std::string json;
    OutBuffer out([&json](std::string_view part) { json.append(part); });
    AppendJsonString(out, text);
    out.Flush();
    return json;
}

// A request the server's own page sent, or one without an Origin (not from
// a browser): a page of another site cannot change anything here.
bool SameOrigin(const httplib::Request& request) {
    if (!request.has_header("Origin")) return true;
    const bool https = request.get_header_value("X-Forwarded-Proto") == "https";
    return request.get_header_value("Origin") ==
           (https ? "https://" : "http://") + request.get_header_value("Host");
}

struct Range {
    std::int64_t from, to;
};

std::optional<Range> RangeParams(const httplib::Request& request, httplib::Response& response) {
    const auto from = TimeParam(request, "from", std::numeric_limits<std::int64_t>::min());
    const auto to = TimeParam(request, "to", std::numeric_limits<std::int64_t>::max());
    if (!from || !to) {
        Answer(response, 400, "from, to: not an ISO 8601 time or milliseconds since 1970");
        return std::nullopt;
    }
    return Range{*from, *to};
}

}  // namespace

namespace {

// `err` 0: the address named no host (its lookup failed).
Error ListenError(const std::string& host, int port, int err) {
    return Error("cannot listen on " + host + ":" + std::to_string(port) +
                 (err != 0 ? std::string(": ") + std::strerror(err) : ""));
}

// The server's own socket options, also for the trial: a port in use is
// refused, and a restart may listen at once.
void ReuseAddress(int socket) {
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace

void CheckCanListen(const std::string& host, int port) {
    if (port == 0) return;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        throw ListenError(host, port, 0);
    int err = 0;
    const int socket = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (socket < 0) {
        err = errno;
    } else {
        ReuseAddress(socket);
        if (::bind(socket, found->ai_addr, found->ai_addrlen) != 0 || ::listen(socket, 1) != 0)
            err = errno;
        ::close(socket);
    }
    ::freeaddrinfo(found);
    if (err != 0) throw ListenError(host, port, err);
}

std::int64_t SystemNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

TelemetryServer::TelemetryServer(store::FrameStore& store, ServerOptions options, WallClock clock,
                                 store::HealthStore* health)
    : store_(store),
      options_(std::move(options)),
      clock_(std::move(clock)),
      perSource_(options_.perSource),
      perAddress_(options_.perAddress),
      newCallsigns_(
          {options_.newCallsignsPerDay / (24.0 * 3600), double(options_.newCallsignsPerDay)}),
      series_(store),
      members_(options_.members),
      sessions_(std::int64_t{options_.sessionHours} * 3'600'000),
      loginsPerAddress_(options_.loginsPerAddress),
      loginsPerName_(options_.loginsPerName),
      http_(std::make_unique<httplib::Server>()) {
    if (health) StartHealth(*health);
    const int threads = options_.threads;
    http_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http_->set_payload_max_length(options_.maxRequestBytes);
    // Stations keep their connection for a pass's worth of frames.
    http_->set_keep_alive_max_count(1000);
    http_->set_tcp_nodelay(true);
    // Not the library's SO_REUSEPORT, which lets a second server share the
    // port and split the stations between two databases: a port in use is
    // refused. SO_REUSEADDR still lets a restart listen at once.
    http_->set_socket_options([this](socket_t socket) {
        ReuseAddress(socket);
        listening_ = socket;
    });
    // Whatever goes wrong inside says nothing of the inside.
    http_->set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            Answer(response, 500, "internal error");
        });
    // API answers are never to be read as another type than the one they say.
    http_->set_default_headers({{"X-Content-Type-Options", "nosniff"}});
    http_->set_pre_routing_handler(
        [](const httplib::Request& request, httplib::Response& response) {
            TakeAcceptEncodingFromLibrary(request);
            const auto fault = FramingFault(request);
            if (!fault) return httplib::Server::HandlerResponse::Unhandled;
            Answer(response, fault->first, fault->second);
            // The body, if any, is not read: nothing more on this connection.
            response.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        });
    http_->set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return;
        Answer(response, response.status,
               response.status == 404   ? "not found"
               : response.status == 413 ? "request too large"
                                        : "request refused");
    });
    Route();
}

TelemetryServer::~TelemetryServer() {
    Stop();
}

int TelemetryServer::Bind() {
    errno = 0;
    const int port = options_.port == 0
                         ? http_->bind_to_any_port(options_.host)
                         : (http_->bind_to_port(options_.host, options_.port) ? options_.port : -1);
    if (port < 0) {
        // The library keeps the failed bind's errno (or the name lookup's 0).
        throw ListenError(options_.host, options_.port, errno);
    }
    // The library listens with a backlog of 5, built into it: a crowd of
    // stations connecting at once would be refused. Listening again on the
    // same socket only raises the backlog.
    ::listen(listening_, SOMAXCONN);
    return port;
}

void TelemetryServer::Run() {
    if (health_) health_->Start(clock_, options_.judgePauseMs);
    http_->listen_after_bind();
}

void TelemetryServer::Stop() {
    http_->stop();
    if (health_) health_->Stop();
}

void TelemetryServer::Route() {
    const auto submit = [this](const httplib::Request& request, httplib::Response& response) {
        const std::string address = SenderAddress(request);
        const std::int64_t now = clock_();
        if (!perAddress_.Take(address, now))
            return Answer(response, 429, "too many submissions from this address");
        const auto field = [&request](std::string_view name) -> std::optional<std::string_view> {
            const auto found = request.params.find(std::string(name));
            if (found == request.params.end()) return std::nullopt;
            return std::string_view(found->second);
        };
        auto checked = CheckSubmission(field, options_.rules, now);
        if (auto* reason = std::get_if<std::string>(&checked))
            return Answer(response, 400, *reason);
        const auto& submission = std::get<store::Submission>(checked);
        // An address holds no newline, so the key names one pair only.
        if (!perSource_.Take(address + '\n' + submission.reception.station, now)) {
            return Answer(response, 429, "too many submissions from this source");
        }
        try {
            if (!store_.KnowsStation(submission.reception.station) &&
                !newCallsigns_.Take(address, now)) {
                return Answer(response, 429, "too many new callsigns from this address today");
            }
            store_.Add(submission);
        } catch (const store::StoreUnavailable& failure) {
            return Answer(response, 503, failure.what());
        }
        if (health_) health_->Poke();
        Answer(response, 201, "stored");
    };
    http_->Post("/api/telemetry/", submit);
    http_->Post("/api/telemetry", submit);

    const auto table = [this](RowFormat format, const char* type) {
        return [this, format, type](const httplib::Request& request, httplib::Response& response) {
            const auto range = RangeParams(request, response);
            if (!range) return;
            // A table holds its frames while it is written: a few at a time.
            if (!tablesBeingWritten_.try_acquire()) {
                return Answer(response, 503, "busy writing other tables: ask again shortly");
            }
            const auto slot =
                std::shared_ptr<void>(nullptr, [this](void*) { tablesBeingWritten_.release(); });
            std::shared_ptr<StoredTable> stored;
            try {
                stored = std::make_shared<StoredTable>(store_, range->from, range->to);
            } catch (const TooManyStations& crowded) {
                return Answer(response, 400, crowded.what());
            }
            // Read and written as it is sent, a buffer at a time. A store
            // failing once the answer has begun can only cut it short.
            response.set_chunked_content_provider(
                type, [stored, slot, format](std::size_t, httplib::DataSink& sink) {
                    try {
                        OutBuffer out([&sink](std::string_view part) {
                            if (!sink.write(part.data(), part.size())) throw ClientGone();
                        });
                        stored->Write(format, out);
                    } catch (const ClientGone&) {
                        return false;
                    } catch (const store::StoreUnavailable&) {
                        return false;
                    }
                    sink.done();
                    return true;
                });
        };
    };
    http_->Get("/api/frames.csv", Reading(table(RowFormat::Csv, "text/csv; charset=utf-8")));
    http_->Get("/api/frames.json", Reading(table(RowFormat::Json, "application/x-ndjson")));

    http_->Get(
        "/api/series",
        Reading([this](const httplib::Request& request, httplib::Response& response) {
            const auto field = series_.FieldNamed(request.get_param_value("field"));
            if (!field) return Answer(response, 400, "field: not a field that is plotted");
            const auto range = RangeParams(request, response);
            if (!range) return;
            const auto points = NumberParam<std::size_t>(request, "points", 1000, 4, kMostPoints);
            if (!points) return Answer(response, 400, "points: not a number from 4 to 10000");
            const auto series = series_.Series(*field, range->from, range->to, *points);
            response.set_content(SeriesJson(series_.Fields()[*field], series), "application/json");
        }));

    // Every reception, a page at a time in the order they were stored: a
    // reader asking for those after the last number it saw follows the
    // server, also the frames a station sends days after it heard them.
    http_->Get("/api/receptions",
               Reading([this](const httplib::Request& request, httplib::Response& response) {
                   const auto after = NumberParam<std::int64_t>(
                       request, "after", 0, 0, std::numeric_limits<std::int64_t>::max());
                   if (!after) return Answer(response, 400, "after: not a reception number");
                   const auto limit = NumberParam<std::size_t>(request, "limit", kMostReceptions, 1,
                                                               kMostReceptions);
                   if (!limit) return Answer(response, 400, "limit: not a number from 1 to 20000");
                   std::vector<store::StoredReception> page;
                   store_.ForEachReceptionSince(
                       *after, *limit,
                       [&page](const store::StoredReception& stored) { page.push_back(stored); });
                   response.set_content(ReceptionsJson(page), "application/x-ndjson");
               }));

    // A page at a time, most recently heard first: a million callsigns cost
    // the answer no more than a page.
    http_->Get("/api/stations",
               Reading([this](const httplib::Request& request, httplib::Response& response) {
                   const auto limit =
                       NumberParam<std::size_t>(request, "limit", kStationsPage, 1, kMostStations);
                   if (!limit) return Answer(response, 400, "limit: not a number from 1 to 1000");
                   std::optional<store::StationKey> after;
                   if (request.has_param("after")) {
                       after = StationKeyOf(request.get_param_value("after"));
                       if (!after) return Answer(response, 400, "after: not a page's next key");
                   }
                   // One more than the page tells whether another follows.
                   auto stations = store_.Stations(after, *limit + 1);
                   std::optional<store::StationKey> next;
                   if (stations.size() > *limit) {
                       stations.resize(*limit);
                       next = store::StationKey{stations.back().lastMs, stations.back().callsign};
                   }
                   response.set_content(StationsJson(stations, store_.StationCount(), next),
                                        "application/json");
               }));

    http_->Get("/api/latest", Reading([this](const httplib::Request&, httplib::Response& response) {
                   const std::int64_t now = clock_();
                   std::optional<LastHeard> lastHeard;
                   const auto recent = LatestHeard(store_, kRecentFrames, now, lastHeard);
                   // The last day of data: up to the last reception not
                   // after the server's clock (which may run long after it),
                   // so that a frame dated ahead is never the latest.
                   const std::int64_t dayEnd = lastHeard ? lastHeard->timeMs : now;
                   response.set_content(LatestJson(now, store_.FrameCount(), series_.Fields(),
                                                   series_.Summaries(dayEnd - kDayMs, dayEnd),
                                                   options_.limits, recent, lastHeard),
                                        "application/json");
               }));

    http_->Get("/api/passes",
               Reading([this](const httplib::Request& request, httplib::Response& response) {
                   const auto range = RangeParams(request, response);
                   if (!range) return;
                   PassesJson passes;
                   store_.ForEachReception(
                       range->from, range->to,
                       [&passes](const store::StoredReception& stored) { passes.Add(stored); });
                   response.set_content(passes.Text(), "application/json");
               }));

    RouteSessions();
    if (health_) RouteHealth();

    for (const DashboardFile& file : DashboardFiles()) {
        http_->Get(file.path,
                   [&file](const httplib::Request& request, httplib::Response& response) {
                       const Encoded form = PageFileForm(file, request);
                       response.set_content(reinterpret_cast<const char*>(form.bytes.data),
                                            form.bytes.size, file.type);
                       if (form.coding) response.set_header("Content-Encoding", form.coding);
                       response.set_header("Vary", "Accept-Encoding");
                       // Nothing from elsewhere, and never inside another site's frame.
                       response.set_header("Content-Security-Policy",
                                           "default-src 'self'; frame-ancestors 'none'");
                   });
    }
}

void TelemetryServer::StartHealth(store::HealthStore& health) {
    const std::int64_t silenceMs = std::int64_t{options_.silenceHours} * 3'600'000;
    health_ = std::make_unique<HealthWatch>(store_, health, options_.limits, silenceMs);
    RaisedRed raisedRed;
    if (!options_.notify.urls.empty()) {
        notifier_ = std::make_unique<Notifier>(options_.notify, [](const std::string& line) {
            std::fprintf(stderr, "velkor-server: %s\n", line.c_str());
            std::fflush(stderr);
        });
        raisedRed = [this](const store::StoredAlarm& alarm) {
            notifier_->Send(
                {"VELKOR " + alarm.field + " red: " + ValueText(alarm.value, alarm.decimals),
                 alarm.field, ValueText(alarm.value, alarm.decimals), "red", alarm.frameTimeMs});
        };
        const std::string hours = std::to_string(options_.silenceHours);
        health_->TellNews([this, hours](const std::string& kind, std::int64_t timeMs) {
            notifier_->Send(
                {kind == "silence" ? "VELKOR not heard for " + hours + " h" : "VELKOR heard again",
                 std::nullopt, std::nullopt, std::nullopt, timeMs});
        });
    }
    alarms_ = std::make_unique<AlarmBook>(health, options_.limits, std::move(raisedRed));
    health_->Tell(*alarms_);
}

void TelemetryServer::RouteHealth() {
    // Every answer judges the frames stored before it first: what a reader
    // sees holds every frame answered 201 before its request.
    http_->Get("/api/events",
               Reading([this](const httplib::Request& request, httplib::Response& response) {
                   const auto range = RangeParams(request, response);
                   if (!range) return;
                   health_->CatchUp(clock_());
                   response.set_header("X-Content-Type-Options", "nosniff");
                   response.set_content(health_->EventsJson(range->from, range->to),
                                        "application/x-ndjson");
               }));

    http_->Get("/api/alarms",
               Reading([this](const httplib::Request& request, httplib::Response& response) {
                   const std::int64_t now = clock_();
                   health_->CatchUp(now);
                   const auto member = MemberOf(request);
                   std::string json =
                       "{\"member\":" + (member ? JsonText(*member) : "null") + ",\"alarms\":[";
                   bool first = true;
                   for (const store::StoredAlarm& alarm : alarms_->Open()) {
                       if (!std::exchange(first, false)) json += ',';
                       json += AlarmJson(alarm, now);
                   }
                   response.set_header("X-Content-Type-Options", "nosniff");
                   response.set_content(json + "]}", "application/json");
               }));

    RouteAlarmChange("acknowledge", [this](const std::string& field, const std::string& member,
                                           const httplib::Request&, httplib::Response&) {
        return alarms_->Acknowledge(field, member, clock_());
    });
    RouteAlarmChange(
        "shelve", [this](const std::string& field, const std::string&,
                         const httplib::Request& request, httplib::Response& response) {
            const auto minutes =
                NumberParam<std::int64_t>(request, "minutes", -1, 1, kMostShelvedMinutes);
            if (!minutes || *minutes < 0) {
                Answer(response, 400, "minutes: not a number from 1 to 10080");
                return std::optional<store::StoredAlarm>();
            }
            return alarms_->Shelve(field, *minutes, clock_());
        });
}

void TelemetryServer::RouteAlarmChange(
    const char* action,
    std::function<std::optional<store::StoredAlarm>(const std::string&, const std::string&,
                                                    const httplib::Request&, httplib::Response&)>
        change) {
    const std::string pattern = std::string(R"(/api/alarms/([a-z0-9_]{1,64})/)") + action;
    http_->Post(pattern, Reading([this, change = std::move(change)](const httplib::Request& request,
                                                                    httplib::Response& response) {
                    response.set_header("X-Content-Type-Options", "nosniff");
                    if (!SameOrigin(request)) {
                        return Answer(response, 403, "not from this server's own page");
                    }
                    const auto member = MemberOf(request);
                    if (!member) return Answer(response, 401, "sign in first");
                    const std::int64_t now = clock_();
                    health_->CatchUp(now);
                    const auto alarm = change(request.matches[1], *member, request, response);
                    if (response.status == 400) return;
                    if (!alarm) return Answer(response, 404, "no such alarm");
                    response.set_content(AlarmJson(*alarm, now), "application/json");
                }));
}

std::string TelemetryServer::SenderAddress(const httplib::Request& request) const {
    std::string address = request.remote_addr;
    if (options_.trustForwardedFor && request.has_header("X-Forwarded-For")) {
        const std::string forwarded = request.get_header_value("X-Forwarded-For");
        const auto comma = forwarded.rfind(',');
        address = forwarded.substr(comma == std::string::npos ? 0 : comma + 1);
        address.erase(0, address.find_first_not_of(' '));
    }
    return address;
}

std::optional<std::string> TelemetryServer::MemberOf(const httplib::Request& request) {
    const std::string key = CookieValue(request.get_header_value("Cookie"), kSessionCookie);
    if (key.empty()) return std::nullopt;
    return sessions_.MemberOf(key, clock_());
}

void TelemetryServer::RouteSessions() {
    http_->Post("/api/login", [this](const httplib::Request& request, httplib::Response& response) {
        response.set_header("X-Content-Type-Options", "nosniff");
        if (!SameOrigin(request)) return Answer(response, 403, "not from this server's own page");
        // A password in the address would be written to logs on the way.
        if (request.target.find('?') != std::string::npos) {
            return Answer(response, 400, "name and password go in the form, not the address");
        }
        const std::string name = request.get_param_value("name");
        const std::int64_t now = clock_();
        // Before the slow check: a guesser is held back however fast it asks.
        if (!loginsPerAddress_.Take(SenderAddress(request), now) ||
            !loginsPerName_.Take(name, now)) {
            return Answer(response, 429, "too many sign-in attempts: try again later");
        }
        if (!passwordsBeingChecked_.try_acquire()) {
            return Answer(response, 429, "busy checking other sign-ins: try again shortly");
        }
        const bool right = members_.Verify(name, request.get_param_value("password"));
        passwordsBeingChecked_.release();
        if (!right) return Answer(response, 401, "wrong name or password");
        const bool https = request.get_header_value("X-Forwarded-Proto") == "https";
        response.status = 204;
        response.set_header("Set-Cookie", std::string(kSessionCookie) + "=" +
                                              sessions_.Open(name, now) +
                                              "; HttpOnly; SameSite=Strict; Path=/; Max-Age=" +
                                              std::to_string(sessions_.LifetimeMs() / 1000) +
                                              (https ? "; Secure" : ""));
    });
    http_->Post(
        "/api/logout", [this](const httplib::Request& request, httplib::Response& response) {
            response.set_header("X-Content-Type-Options", "nosniff");
            if (!SameOrigin(request)) {
                return Answer(response, 403, "not from this server's own page");
            }
            sessions_.Close(CookieValue(request.get_header_value("Cookie"), kSessionCookie));
            response.status = 204;
            response.set_header("Set-Cookie", std::string(kSessionCookie) +
                                                  "=; HttpOnly; SameSite=Strict; "
                                                  "Path=/; Max-Age=0");
        });
    http_->Get(
        "/api/session", [this](const httplib::Request& request, httplib::Response& response) {
            const auto member = MemberOf(request);
            response.set_header("X-Content-Type-Options", "nosniff");
            response.set_header("Cache-Control", "no-store");
            response.set_content("{\"member\":" + (member ? JsonText(*member) : "null") + "}",
                                 "application/json");
        });
}

}  // namespace velkor::server
