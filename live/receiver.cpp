// SPDX-License-Identifier: GPL-3.0-or-later
#include "receiver.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <optional>

#include "backoff.h"
#include "capture.h"
#include "kissstream.h"
#include "recorder.h"
#include "warnings.h"

namespace velkor {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kWarningsEvery{60};
constexpr std::chrono::seconds kSyncEvery{1};
constexpr std::size_t kReadBytes = std::size_t{64} << 10;

// "2 s", or "250 ms" when not whole seconds.
std::string DurationText(std::chrono::milliseconds duration) {
    // 2000 ms gives "2 s", while 2500 ms is left as "2500 ms" so that nothing is rounded away.
    if (duration % std::chrono::seconds(1) == std::chrono::milliseconds(0)) {
        return std::to_string(duration / std::chrono::seconds(1)) + " s";
    }
    return std::to_string(duration.count()) + " ms";
}

// "2 to 30 s": the unit once when both are whole seconds.
std::string RangeText(std::chrono::milliseconds from, std::chrono::milliseconds to) {
    std::string first = DurationText(from);
    // Cuts the two characters " s" off the first text, so 2000 and 30000 give "2 to 30 s". A text
    // in "ms" does not end with " s", so 250 and 30000 give "250 ms to 30 s".
    if (first.ends_with(" s") && DurationText(to).ends_with(" s")) first.resize(first.size() - 2);
    return first + " to " + DurationText(to);
}

std::int64_t NowMillis() {
    using namespace std::chrono;
    // Wall clock time, because reception times count from 1970; the waits of the loop run on
    // steady timers, which a change of the system clock does not disturb.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// The state and the handlers of one reception. Everything here belongs to the thread that calls
// Run, except what other threads reach through Stop, ReconnectNow and Counts: `stopRequested` is
// atomic, `counts` is guarded by its mutex, and `io` is only stopped or posted to. Each handler
// starts the next operation, so the chain runs from Connect through Read to Failed and back by way
// of Retry.
struct Receiver::Impl {
    Impl(Endpoint endpointIn, ReceiverCallbacks callbacksIn, ReceiverOptions optionsIn)
        : endpoint(std::move(endpointIn)), callbacks(std::move(callbacksIn)), options(optionsIn) {}

    void Start();
    void Connect();
    void ConnectTcp();
    void Resolved(const asio::error_code& error,
                  const asio::ip::tcp::resolver::results_type& found);
    void TcpConnected(const asio::error_code& error);
    void Ended(const asio::error_code& error);
    void OpenSerial();
    void Connected();
    void Proven();
    void ReportConnected();
    void Warn(const std::string& message, std::uint64_t count = 1);
    void SayHeldBackWarnings();
    void ScheduleWarnings();
    template <typename Stream>
    void Read(Stream& stream);
    void Received(std::size_t count);
    void Deliver(std::uint8_t command, Bytes data, std::int64_t rxMillis);
    void TakeModemStamp(Bytes data);
    void Failed(const std::string& reason);
    void Retry();
    void CloseLink();
    void WarnAboutDrops(const KissDeframer::Counts& before);
    void ScheduleSync();
    void ScheduleTick();
    void Report(LinkState state, const std::string& message);
    ReceiverCounts Snapshot() const {
        std::lock_guard lock(countsMutex);
        return counts;
    }
    // Runs a step of the loop (every handler runs its work in one): an
    // exception, a callback's included, ends Run and is thrown from it.
    template <typename Step>
    void Guarded(Step&& step);

    Endpoint endpoint;
    ReceiverCallbacks callbacks;
    ReceiverOptions options;

    // Declared before the resolver, the sockets, the timers and the signal set, which are built on
    // it and must be destroyed before it.
    asio::io_context io;
    asio::ip::tcp::resolver resolver{io};
    asio::ip::tcp::socket socket{io};
    asio::serial_port serial{io};
    asio::steady_timer retryTimer{io}, connectTimer{io}, syncTimer{io}, tickTimer{io};
    asio::steady_timer provenTimer{io}, warningsTimer{io};
    asio::signal_set signals{io};

    KissDeframer deframer;
    std::array<std::uint8_t, kReadBytes> buffer{};
    // Reads `options`, so it has to stay declared after it.
    Backoff retryWaits{options.firstRetry, options.lastRetry};
    bool everConnected = false;
    bool outage = false;                     // lost, and no connection has proven itself since
    bool proven = false;                     // the connection has brought a frame or lasted
    bool waiting = false;                    // for the next try, after a failure
    std::optional<std::int64_t> modemStamp;  // the modem's stamp for its next frame
    WarningThrottle warnings;
    // What onState was last told, kept to leave out an exact repeat.
    std::optional<std::pair<LinkState, std::string>> reported;
    // The first exception caught in a step, held until Run has cleaned up and throws it on.
    std::exception_ptr failure;
    std::atomic<bool> stopRequested{false};

    mutable std::mutex countsMutex;
    ReceiverCounts counts;
};

template <typename Step>
void Receiver::Impl::Guarded(Step&& step) {
    try {
        step();
    } catch (...) {
        // A later exception does not replace the first, which is the one Run reports. Guarded may
        // be nested: the inner one catches, and the outer one sees its step return normally.
        if (!failure) failure = std::current_exception();
        io.stop();
    }
}

void Receiver::Impl::Report(LinkState state, const std::string& message) {
    if (reported && reported->first == state && reported->second == message) return;
    reported.emplace(state, message);
    if (callbacks.onState) callbacks.onState(state, message);
}

void Receiver::Impl::Start() {
    if (options.stopOnSignals) {
        signals.add(SIGINT);
        signals.add(SIGTERM);
        signals.add(SIGHUP);
        signals.async_wait([this](const asio::error_code& error, int) {
            // An error means the wait was cancelled, not that a signal came.
            if (!error) io.stop();
        });
    }
    // The sync handler uses the recorder without a check, so its timer is started only when there
    // is one.
    if (options.recorder != nullptr) ScheduleSync();
    // A period of 0 would expire at once, over and over, so it turns the tick off instead.
    if (options.tickEvery.count() > 0) ScheduleTick();
    ScheduleWarnings();
    // Reported before the first try, because opening a serial line can succeed or fail within
    // Connect and report the next state at once.
    Report(LinkState::Connecting, "connecting to " + endpoint.Text());
    Connect();
}

void Receiver::Impl::Connect() {
    {
        // The block ends the lock before the try starts. A serial line may connect at once and
        // call onState, and a callback that asks for Counts would otherwise wait on a mutex its
        // own thread holds.
        std::lock_guard lock(countsMutex);
        ++counts.tries;
    }
    // Guarded here because Retry reaches this from handlers that have no guard of their own.
    Guarded([this] {
        if (endpoint.kind == Endpoint::Kind::Serial) {
            OpenSerial();
        } else {
            ConnectTcp();
        }
    });
}

void Receiver::Impl::ConnectTcp() {
    resolver.async_resolve(
        endpoint.host, std::to_string(endpoint.port),
        [this](const asio::error_code& error, const asio::ip::tcp::resolver::results_type& found) {
            Guarded([&] { Resolved(error, found); });
        });
}

void Receiver::Impl::Resolved(const asio::error_code& error,
                              const asio::ip::tcp::resolver::results_type& found) {
    if (error) return Failed("cannot find the host: " + error.message());
    // One limit for the whole list of addresses found, not one for each. Looking up the host comes
    // before it and is not covered.
    connectTimer.expires_after(options.connectTimeout);
    connectTimer.async_wait([this](const asio::error_code& timerError) {
        if (!timerError) socket.close();  // the connect below then fails
    });
    asio::async_connect(
        socket, found,
        [this](const asio::error_code& connectError, const asio::ip::tcp::endpoint&) {
            Guarded([&] { TcpConnected(connectError); });
        });
}

void Receiver::Impl::TcpConnected(const asio::error_code& error) {
    connectTimer.cancel();
    // These are the errors a connect ends with when the timer has closed its socket, so they are
    // reported as the timeout they stand for.
    if (error == asio::error::operation_aborted || error == asio::error::bad_descriptor) {
        return Failed("no answer within " + DurationText(options.connectTimeout));
    }
    if (error) return Failed(error.message());
    // A modem that vanishes without closing is noticed by the system.
    socket.set_option(asio::socket_base::keep_alive(true));
    // Connected comes before the first read, so that the new state is reported, or the proving
    // timer started, before any frame can be delivered.
    Connected();
    Read(socket);
}

void Receiver::Impl::OpenSerial() {
    // A path that names no device now may be a TNC not plugged in yet; any
    // other file is never one.
    const std::string notALine = endpoint.device + ": not a serial line";
    struct stat status {};
    // When stat itself fails the path may just not exist yet; the open below then fails and is
    // tried again. A LinkError instead passes through Guarded and ends Run.
    if (::stat(endpoint.device.c_str(), &status) == 0 && !S_ISCHR(status.st_mode)) {
        throw LinkError(notALine);
    }
    asio::error_code error;
    serial.open(endpoint.device, error);
    // Opening sets the line up, which fails on a device that is not a terminal.
    if (error.value() == ENOTTY) throw LinkError(notALine);
    // Asio opens the line raw; the rest of 8N1 and the rate are set here.
    if (!error) serial.set_option(asio::serial_port::baud_rate(endpoint.baud), error);
    // Each setting is made only while there is no error, since a later success would overwrite the
    // error of an earlier one.
    if (!error) serial.set_option(asio::serial_port::character_size(8), error);
    if (!error)
        serial.set_option(asio::serial_port::parity(asio::serial_port::parity::none), error);
    if (!error) {
        serial.set_option(asio::serial_port::stop_bits(asio::serial_port::stop_bits::one), error);
    }
    if (!error) {
        serial.set_option(asio::serial_port::flow_control(asio::serial_port::flow_control::none),
                          error);
    }
    // Failed closes the line again, also when it was opened and only a setting was refused, so the
    // next try can open it afresh.
    if (error) return Failed(error.message());
    Connected();
    Read(serial);
}

void Receiver::Impl::Connected() {
    proven = false;
    // A connection that ends sooner without a frame is a failed one: a server
    // that accepts and closes at once is tried ever less often.
    provenTimer.expires_after(options.provenAfter);
    provenTimer.async_wait([this](const asio::error_code& error) {
        // Cancelled by Proven or Failed, the wait ends with an error and does nothing.
        if (!error) Guarded([this] { Proven(); });
    });
    // After an outage, only a connection that proves itself ends it.
    if (!outage) ReportConnected();
}

void Receiver::Impl::Proven() {
    // Called for each frame, so all but the first call on a connection end here.
    if (proven) return;
    proven = true;
    provenTimer.cancel();
    // The waits start from the shortest again only here. A connection that breaks off before
    // proving itself leaves them growing.
    retryWaits.Reset();
    if (outage) ReportConnected();
    outage = false;
}

void Receiver::Impl::ReportConnected() {
    Report(LinkState::Connected,
           "connected to " + endpoint.Text() + (everConnected ? " again" : ""));
    // Set after the message is built, so "again" appears from the second report on, and not when
    // the first tries failed and a later one succeeds.
    everConnected = true;
}

template <typename Stream>
void Receiver::Impl::Read(Stream& stream) {
    // There is one buffer and one read under way at a time: the next starts after Received has
    // returned, so the data handed to the callbacks is not overwritten while they use it.
    stream.async_read_some(asio::buffer(buffer),
                           [this, &stream](const asio::error_code& error, std::size_t count) {
                               // Bytes are taken before the error is looked at, so what arrived
                               // along with the end of the connection is still delivered.
                               if (count > 0) Guarded([&] { Received(count); });
                               // After a stop or a caught exception no further read is started,
                               // and the link is not treated as lost.
                               if (stopRequested || failure) return;
                               if (!error) return Read(stream);
                               Guarded([&] { Ended(error); });
                           });
}

// The connection is over: a frame it cut is dropped, and it counts as failed.
void Receiver::Impl::Ended(const asio::error_code& error) {
    // A copy, to be compared with the totals after EndOfStream has dropped the unfinished frame.
    const KissDeframer::Counts before = deframer.Totals();
    deframer.EndOfStream();
    WarnAboutDrops(before);
    Failed(error == asio::error::eof ? "the modem closed the connection" : error.message());
}

void Receiver::Impl::Received(std::size_t count) {
    // Taken once, before any callback can spend time: three frames completed by one read share
    // this time unless the modem stamped them.
    const std::int64_t rxMillis = NowMillis();
    const KissDeframer::Counts before = deframer.Totals();
    deframer.Feed(Bytes(buffer.data(), count),
                  [&](std::uint8_t command, Bytes data) { Deliver(command, data, rxMillis); });
    WarnAboutDrops(before);
    if (callbacks.onBatchEnd) callbacks.onBatchEnd();
}

void Receiver::Impl::Deliver(std::uint8_t command, Bytes data, std::int64_t rxMillis) {
    // Comes first, so that after an outage onState reports the connection before its first frame
    // is handed on. A time stamp frame proves the connection too.
    Proven();
    if (command == kStampCommand) return TakeModemStamp(data);
    // Taking the stamp also clears it, so it serves one frame: after a stamp and the frames A and
    // B, A gets the stamp and B the time of its read. The parameter is a copy, so changing it
    // leaves the time for B alone.
    if (modemStamp) rxMillis = *std::exchange(modemStamp, std::nullopt);
    // Recorded before it is counted and handed on: if the recorder throws, the frame reaches
    // neither the counts nor onFrame.
    if (options.recorder != nullptr) options.recorder->Record(command, data, rxMillis);
    {
        // Locked only for the counters, and released before onFrame, which may itself ask for
        // Counts.
        std::lock_guard lock(countsMutex);
        ++counts.frames;
        counts.lastFrameMillis = rxMillis;
    }
    if (callbacks.onFrame) callbacks.onFrame(command, data, rxMillis);
}

// The modem's own reception time of the frame that follows it.
void Receiver::Impl::TakeModemStamp(Bytes data) {
    const std::optional<std::int64_t> stamp = StampMillis(data);
    {
        std::lock_guard lock(countsMutex);
        // The condition picks the counter to raise: a valid stamp goes to modemStamps, anything
        // else to notRecorded. Neither is counted in `frames`.
        ++(stamp ? counts.modemStamps : counts.notRecorded);
    }
    if (stamp) {
        // A second stamp before any frame replaces the first.
        modemStamp = stamp;
        return;
    }
    // The capture would read it as a time stamp and misplace the stamps after it.
    Warn("dropped a frame of command byte 09 that is not a time stamp");
}

void Receiver::Impl::WarnAboutDrops(const KissDeframer::Counts& before) {
    const KissDeframer::Counts& now = deframer.Totals();
    {
        std::lock_guard lock(countsMutex);
        // The totals of the deframer are copied rather than added, since they already run over all
        // connections.
        counts.oversized = now.oversized;
        counts.cut = now.cut;
    }
    Warn("dropped a frame longer than " + std::to_string(KissDeframer::kMaxFrame >> 10) + " KiB",
         now.oversized - before.oversized);
    // The warnings need only what is new: a total that went from 3 to 5 is passed on as 2. A read
    // that drops nothing passes 0, which Note has to let go by without a warning.
    Warn("dropped a frame cut off by the end of the connection", now.cut - before.cut);
}

void Receiver::Impl::Warn(const std::string& message, std::uint64_t count) {
    // Note is asked first so that it counts the drop even when no callback is set.
    if (warnings.Note(message, count) && callbacks.onWarning) callbacks.onWarning(message);
}

void Receiver::Impl::SayHeldBackWarnings() {
    for (const std::string& message : warnings.HeldBack()) {
        if (callbacks.onWarning) callbacks.onWarning(message);
    }
}

void Receiver::Impl::ScheduleWarnings() {
    warningsTimer.expires_after(kWarningsEvery);
    warningsTimer.async_wait([this](const asio::error_code& error) {
        if (error) return;
        Guarded([this] { SayHeldBackWarnings(); });
        // Started again even if the step threw; the loop is stopped by then, so that wait is never
        // served.
        ScheduleWarnings();
    });
}

// Every failed try and every lost connection that may be retried ends here, which closes the link
// and starts the wait for the next try. After a stop it does nothing, so stopping is not reported
// as a lost link.
void Receiver::Impl::Failed(const std::string& reason) {
    if (stopRequested) return;
    CloseLink();
    // Left running, the timer could expire during the wait, reset the waits and report a
    // connection that is gone.
    provenTimer.cancel();
    modemStamp.reset();  // it stamped a frame that did not come
    // Only the first failure of an outage is reported; the later ones just lengthen the wait.
    if (!outage) {
        Report(LinkState::Lost, endpoint.Text() + ": " + reason + "; trying again every " +
                                    RangeText(options.firstRetry, options.lastRetry));
    }
    outage = true;
    waiting = true;
    // With the default options the waits are 2, 4, 8, 16 and then 30 s.
    retryTimer.expires_after(retryWaits.Next());
    // A wait ended early by ReconnectNow is over already when this runs.
    retryTimer.async_wait([this](const asio::error_code& error) {
        if (!error && waiting) Retry();
    });
}

void Receiver::Impl::Retry() {
    // Cleared before Connect, because a serial line can fail at once and Failed then sets it again
    // for the new wait.
    waiting = false;
    retryTimer.cancel();
    Connect();
}

void Receiver::Impl::CloseLink() {
    asio::error_code ignored;
    // Both are closed whichever kind is in use, and the error is ignored: the next try needs them
    // closed, not a report.
    socket.close(ignored);
    serial.close(ignored);
}

void Receiver::Impl::ScheduleSync() {
    syncTimer.expires_after(kSyncEvery);
    syncTimer.async_wait([this](const asio::error_code& error) {
        if (error) return;
        // Sync runs on the loop like Record, so the two never overlap. An exception from it ends
        // Run.
        Guarded([this] { options.recorder->Sync(); });
        ScheduleSync();
    });
}

void Receiver::Impl::ScheduleTick() {
    tickTimer.expires_after(options.tickEvery);
    tickTimer.async_wait([this](const asio::error_code& error) {
        if (error) return;
        // The callback gets a copy made under the lock, which is released before the call.
        if (callbacks.onTick) Guarded([this] { callbacks.onTick(Snapshot()); });
        ScheduleTick();
    });
}

Receiver::Receiver(Endpoint endpoint, ReceiverCallbacks callbacks, ReceiverOptions options)
    : impl_(std::make_unique<Impl>(std::move(endpoint), std::move(callbacks), options)) {}

// Defined here, where Impl is complete, because the unique_ptr needs that to delete it.
Receiver::~Receiver() = default;

void Receiver::Run() {
    Impl& impl = *impl_;
    // Catches both a Stop that came before Run and a second Run.
    if (impl.stopRequested) return;
    impl.Guarded([&impl] { impl.Start(); });
    // Returns only once the loop is stopped: the warnings timer is always set again, so the loop
    // does not run out of work. If Start threw, it is stopped already and this returns at once.
    impl.io.run();
    // A signal or an exception stops the loop without setting this, so it is set here for the
    // second Run and for the handlers that look at it.
    impl.stopRequested = true;
    impl.CloseLink();
    if (!impl.failure) impl.Guarded([&impl] { impl.SayHeldBackWarnings(); });
    if (impl.options.recorder != nullptr) {
        try {
            // Synced after a failure too, so that what was recorded before it is kept. An
            // exception from here is thrown on only if there was none earlier.
            impl.options.recorder->Sync();
        } catch (...) {
            if (!impl.failure) impl.failure = std::current_exception();
        }
    }
    if (impl.failure) std::rethrow_exception(impl.failure);
}

void Receiver::Stop() {
    // Set before the loop is stopped, so a handler still running finds it and starts no new read
    // or retry.
    impl_->stopRequested = true;
    impl_->io.stop();
}

void Receiver::ReconnectNow() {
    // The wait is the loop's own state: ended on its thread.
    asio::post(impl_->io, [&impl = *impl_] {
        // Retry leaves the waits as they are, so a try made early that fails is followed by a
        // longer wait, up to the limit.
        if (impl.waiting && !impl.stopRequested) impl.Retry();
    });
}

ReceiverCounts Receiver::Counts() const {
    return impl_->Snapshot();
}

}  // namespace velkor
