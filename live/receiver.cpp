#include "receiver.h"

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <atomic>
#include <csignal>
#include <mutex>
#include <optional>

#include "capture.h"
#include "kissstream.h"
#include "recorder.h"

namespace velkor {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kFirstRetry{2};
constexpr std::chrono::seconds kLastRetry{30};
constexpr std::chrono::seconds kConnectTimeout{10};
constexpr std::chrono::seconds kSyncEvery{1};
constexpr std::size_t kReadBytes = std::size_t{64} << 10;

std::int64_t NowMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

struct Receiver::Impl {
    Impl(Endpoint endpointIn, ReceiverCallbacks callbacksIn, ReceiverOptions optionsIn)
        : endpoint(std::move(endpointIn)), callbacks(std::move(callbacksIn)), options(optionsIn) {}

    void Start();
    void Connect();
    void ConnectTcp();
    void OpenSerial();
    void Connected();
    template <typename Stream>
    void Read(Stream& stream);
    void Received(std::size_t count);
    void Deliver(std::uint8_t command, Bytes data, std::int64_t rxMillis);
    void Failed(const std::string& reason);
    void CloseLink();
    void WarnAboutDrops(const KissDeframer::Counts& before);
    void ScheduleSync();
    void ScheduleTick();
    void Report(LinkState state, const std::string& message);
    ReceiverCounts Snapshot() const {
        std::lock_guard lock(countsMutex);
        return counts;
    }
    // Runs a step of the loop; an exception ends Run and is thrown from it.
    template <typename Step>
    void Guarded(Step&& step);

    Endpoint endpoint;
    ReceiverCallbacks callbacks;
    ReceiverOptions options;

    asio::io_context io;
    asio::ip::tcp::resolver resolver{io};
    asio::ip::tcp::socket socket{io};
    asio::serial_port serial{io};
    asio::steady_timer retryTimer{io}, connectTimer{io}, syncTimer{io}, tickTimer{io};
    asio::signal_set signals{io};

    KissDeframer deframer;
    std::array<std::uint8_t, kReadBytes> buffer{};
    std::chrono::seconds nextRetry = kFirstRetry;
    bool everConnected = false;
    std::optional<std::pair<LinkState, std::string>> reported;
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
        failure = std::current_exception();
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
        signals.async_wait([this](const asio::error_code& error, int) {
            if (!error) io.stop();
        });
    }
    if (options.recorder != nullptr) ScheduleSync();
    if (options.tickEvery.count() > 0) ScheduleTick();
    Report(LinkState::Connecting, "connecting to " + endpoint.Text());
    Connect();
}

void Receiver::Impl::Connect() {
    if (endpoint.kind == Endpoint::Kind::Serial) {
        OpenSerial();
    } else {
        ConnectTcp();
    }
}

void Receiver::Impl::ConnectTcp() {
    resolver.async_resolve(
        endpoint.host, std::to_string(endpoint.port),
        [this](const asio::error_code& error, const asio::ip::tcp::resolver::results_type& found) {
            if (error) return Failed("cannot find the host: " + error.message());
            connectTimer.expires_after(kConnectTimeout);
            connectTimer.async_wait([this](const asio::error_code& timerError) {
                if (!timerError) socket.close();  // the connect below then fails
            });
            asio::async_connect(
                socket, found,
                [this](const asio::error_code& connectError, const asio::ip::tcp::endpoint&) {
                    connectTimer.cancel();
                    if (connectError == asio::error::operation_aborted ||
                        connectError == asio::error::bad_descriptor) {
                        return Failed("no answer within " +
                                      std::to_string(kConnectTimeout.count()) + " s");
                    }
                    if (connectError) return Failed(connectError.message());
                    // A modem that vanishes without closing is noticed by the system.
                    socket.set_option(asio::socket_base::keep_alive(true));
                    Connected();
                    Read(socket);
                });
        });
}

void Receiver::Impl::OpenSerial() {
    asio::error_code error;
    serial.open(endpoint.device, error);
    // Asio opens the line raw; the rest of 8N1 and the rate are set here.
    if (!error) serial.set_option(asio::serial_port::baud_rate(endpoint.baud), error);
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
    if (error) return Failed(error.message());
    Connected();
    Read(serial);
}

void Receiver::Impl::Connected() {
    nextRetry = kFirstRetry;
    Report(LinkState::Connected,
           "connected to " + endpoint.Text() + (everConnected ? " again" : ""));
    everConnected = true;
}

template <typename Stream>
void Receiver::Impl::Read(Stream& stream) {
    stream.async_read_some(
        asio::buffer(buffer), [this, &stream](const asio::error_code& error, std::size_t count) {
            if (count > 0) Guarded([&] { Received(count); });
            if (stopRequested || failure) return;
            if (!error) return Read(stream);
            const KissDeframer::Counts before = deframer.Totals();
            deframer.EndOfStream();
            WarnAboutDrops(before);
            Failed(error == asio::error::eof ? "the modem closed the connection" : error.message());
        });
}

void Receiver::Impl::Received(std::size_t count) {
    const std::int64_t rxMillis = NowMillis();
    const KissDeframer::Counts before = deframer.Totals();
    deframer.Feed(Bytes(buffer.data(), count),
                  [&](std::uint8_t command, Bytes data) { Deliver(command, data, rxMillis); });
    WarnAboutDrops(before);
    if (callbacks.onBatchEnd) callbacks.onBatchEnd();
}

void Receiver::Impl::Deliver(std::uint8_t command, Bytes data, std::int64_t rxMillis) {
    if (command == kStampCommand) {
        // The capture would read it as a time stamp and misplace the stamps after it.
        {
            std::lock_guard lock(countsMutex);
            ++counts.notRecorded;
        }
        if (callbacks.onWarning) {
            callbacks.onWarning(
                "dropped a frame of command byte 09, which a capture would take "
                "for a time stamp");
        }
        return;
    }
    if (options.recorder != nullptr) options.recorder->Record(command, data, rxMillis);
    {
        std::lock_guard lock(countsMutex);
        ++counts.frames;
        counts.lastFrameMillis = rxMillis;
    }
    if (callbacks.onFrame) callbacks.onFrame(command, data, rxMillis);
}

void Receiver::Impl::WarnAboutDrops(const KissDeframer::Counts& before) {
    const KissDeframer::Counts& now = deframer.Totals();
    {
        std::lock_guard lock(countsMutex);
        counts.oversized = now.oversized;
        counts.cut = now.cut;
    }
    if (!callbacks.onWarning) return;
    if (now.oversized > before.oversized) {
        callbacks.onWarning("dropped a frame longer than " +
                            std::to_string(KissDeframer::kMaxFrame >> 10) + " KiB (" +
                            std::to_string(now.oversized) + " so far)");
    }
    if (now.cut > before.cut) {
        callbacks.onWarning("dropped a frame cut off by the end of the connection");
    }
}

void Receiver::Impl::Failed(const std::string& reason) {
    if (stopRequested) return;
    CloseLink();
    Report(LinkState::Lost, endpoint.Text() + ": " + reason + "; trying again every " +
                                std::to_string(kFirstRetry.count()) + " to " +
                                std::to_string(kLastRetry.count()) + " s");
    retryTimer.expires_after(nextRetry);
    nextRetry = std::min(nextRetry * 2, kLastRetry);
    retryTimer.async_wait([this](const asio::error_code& error) {
        if (!error) Connect();
    });
}

void Receiver::Impl::CloseLink() {
    asio::error_code ignored;
    socket.close(ignored);
    serial.close(ignored);
}

void Receiver::Impl::ScheduleSync() {
    syncTimer.expires_after(kSyncEvery);
    syncTimer.async_wait([this](const asio::error_code& error) {
        if (error) return;
        Guarded([this] { options.recorder->Sync(); });
        ScheduleSync();
    });
}

void Receiver::Impl::ScheduleTick() {
    tickTimer.expires_after(options.tickEvery);
    tickTimer.async_wait([this](const asio::error_code& error) {
        if (error) return;
        if (callbacks.onTick) Guarded([this] { callbacks.onTick(Snapshot()); });
        ScheduleTick();
    });
}

Receiver::Receiver(Endpoint endpoint, ReceiverCallbacks callbacks, ReceiverOptions options)
    : impl_(std::make_unique<Impl>(std::move(endpoint), std::move(callbacks), options)) {}

Receiver::~Receiver() = default;

void Receiver::Run() {
    Impl& impl = *impl_;
    if (impl.stopRequested) return;
    impl.Start();
    impl.io.run();
    impl.stopRequested = true;
    impl.CloseLink();
    if (impl.options.recorder != nullptr) {
        try {
            impl.options.recorder->Sync();
        } catch (...) {
            if (!impl.failure) impl.failure = std::current_exception();
        }
    }
    if (impl.failure) std::rethrow_exception(impl.failure);
}

void Receiver::Stop() {
    impl_->stopRequested = true;
    impl_->io.stop();
}

ReceiverCounts Receiver::Counts() const {
    return impl_->Snapshot();
}

}  // namespace velkor
