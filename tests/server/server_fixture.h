// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Test fixtures for the server: the sample pass's frames, SiDS forms made of
// them, a server in the test's own process on a loopback port of its own, and
// the program started as a process.

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "datetime.h"
#include "fixtures.h"
#include "framelists.h"
#include "hextext.h"
#include "kissstream.h"
#include "process.h"
#include "recorder.h"
#include "rxdate.h"
#include "server.h"
#include "sqlitestore.h"
#include "telemetrytable.h"

namespace velkor::test {

inline constexpr int kNorad = 99999;
inline constexpr const char* kLoopback = "127.0.0.1";

struct HeardFrame {
    ByteVector frame;
    std::int64_t timeMs;
};

// The satellite frames of the sample pass, with their reception times.
inline std::vector<HeardFrame> SamplePass() {
    CaptureFrames frames;
    LoadCaptureFrames(VELKOR_SAMPLE_PASS, frames, {});
    const CaptureSource source(frames);
    std::vector<HeardFrame> pass;
    for (std::size_t i = 0; i < source.FrameCount(); ++i) {
        const Bytes frame = source.Frame(i);
        const Bytes stamp = source.Stamp(i);
        std::int64_t ms = 0;
        for (const std::uint8_t byte : stamp) ms = ms * 256 + byte;
        if (stamp.size() != 8) ms = RxTimeOf(stamp).value_or(0) * 1000;
        pass.push_back({ByteVector(frame.begin(), frame.end()), ms});
    }
    return pass;
}

// "2024-09-04T00:00:22.250Z"
inline std::string SidsTime(std::int64_t ms) {
    char text[kIsoDateTimeMaxLength];
    const std::int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    std::string iso(text, WriteIsoDateTime(text, seconds));
    char millis[8];
    std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(ms - seconds * 1000));
    return iso.substr(0, iso.size() - 1) + millis;
}

inline std::string UpperHex(Bytes bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

// A SiDS form as a station sends it.
inline httplib::Params SidsForm(const std::string& source, const HeardFrame& heard) {
    return {{"noradID", std::to_string(kNorad)},
            {"source", source},
            {"timestamp", SidsTime(heard.timeMs)},
            {"frame", UpperHex(heard.frame)},
            {"locator", "longLat"},
            {"longitude", "14.42E"},
            {"latitude", "50.08N"},
            {"version", "velkor-test"}};
}

// Records `frames` into a capture at `path` as a station's modem recording
// would hold them.
inline void RecordCapture(const std::string& path, const std::vector<HeardFrame>& frames) {
    CaptureRecorder recorder(path);
    for (const HeardFrame& heard : frames) {
        std::vector<std::uint8_t> escaped;
        AppendKissEscaped(escaped, heard.frame);
        recorder.Record(0x00, escaped, heard.timeMs);
    }
}

// A frame of the pass made unique by its frame number (bytes 30 and 31).
inline HeardFrame Numbered(const HeardFrame& model, std::uint16_t number, std::int64_t timeMs) {
    HeardFrame heard{model.frame, timeMs};
    heard.frame[30] = static_cast<std::uint8_t>(number);
    heard.frame[31] = static_cast<std::uint8_t>(number >> 8);
    return heard;
}

inline server::ServerOptions LoopbackOptions() {
    server::ServerOptions options;
    options.host = kLoopback;
    options.port = 0;
    options.rules.norads = {kNorad};
    options.threads = 8;
    return options;
}

// A server on a store of its own, serving from a thread of the test.
class ServerInProcess {
  public:
    explicit ServerInProcess(server::ServerOptions options = LoopbackOptions(),
                             server::Clock clock = server::SystemNowMs)
        : store_(dir_.File("frames.db")), server_(store_, std::move(options), std::move(clock)) {
        port_ = server_.Bind();
        thread_ = std::thread([this] { server_.Run(); });
    }
    ~ServerInProcess() {
        server_.Stop();
        thread_.join();
    }

    httplib::Client Client() const {
        httplib::Client client(kLoopback, port_);
        client.set_connection_timeout(5);
        client.set_read_timeout(20);
        return client;
    }
    const store::SqliteStore& Store() const { return store_; }
    int Port() const { return port_; }

  private:
    TempDir dir_;
    store::SqliteStore store_;
    server::TelemetryServer server_;
    int port_ = 0;
    std::thread thread_;
};

// velkor-server started as a process on a loopback port it chooses.
class ServerProcess {
  public:
    ServerProcess(const std::string& database, std::vector<std::string> more = {},
                  std::vector<std::string> before = {})
        : process_(Arguments(database, std::move(more), std::move(before))) {
        process_.WaitFor([](const std::string& out, const std::string& err) {
            return out.find("serving") != std::string::npos || !err.empty();
        });
        const std::string out = process_.Out();
        const auto colon = out.find(':', out.find("127.0.0.1"));
        if (colon != std::string::npos) port_ = std::atoi(out.c_str() + colon + 1);
    }
    int Port() const { return port_; }
    ChildProcess& Process() { return process_; }
    httplib::Client Client() const {
        httplib::Client client(kLoopback, port_);
        client.set_connection_timeout(5);
        client.set_read_timeout(20);
        return client;
    }

  private:
    static std::vector<std::string> Arguments(const std::string& database,
                                              std::vector<std::string> more,
                                              std::vector<std::string> before) {
        std::vector<std::string> args = std::move(before);
        args.insert(args.end(), {VELKOR_SERVER_PATH, "--listen", "127.0.0.1:0", "--db", database,
                                 "--norad", std::to_string(kNorad)});
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    ChildProcess process_;
    int port_ = 0;
};

}  // namespace velkor::test
