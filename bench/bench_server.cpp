// SPDX-License-Identifier: GPL-3.0-or-later
// velkor-server on loopback. The load: STATIONS stations submitting distinct
// frames as fast as they are answered for SECONDS; accepted frames a second,
// the median and 99th-percentile answer time, and the server's resident
// memory through the run. With --rate each station sends R frames a second
// instead, so that answer times are those of an offered load. The series: a store of FRAMES frames
// from the capture generator, and /api/series over all of them; then every reception read
// from /api/receptions a page at a time, as the telemetry window reads a server.
//
//   velkor-bench-server VELKOR_SERVER [--stations=200] [--seconds=20] [--rate=R] [--frames=1000000]
//                       [-- SERVER_OPTION...]

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capturegen.h"
#include "dashboard.h"
#include "fixtures.h"
#include "generatedframes.h"
#include "measure.h"
#include "process.h"
#include "server.h"
#include "sqlitestore.h"
#include "telemetrytable.h"

namespace {

using namespace velkor;
using Clock = std::chrono::steady_clock;
using bench::GeneratedFrames;
using bench::Heard;

// The server's --norad option, the posted noradID and the records that Fill stores all take this
// one number, so the load and the served store concern the same satellite.
constexpr int kNorad = 99999;

// Two upper-case digits for each byte, high half first: 0x4F becomes "4F", and an empty frame
// gives an empty text.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

// Whole seconds go through strftime and the remainder is appended as three digits: 1500 gives
// "1970-01-01T00:00:01.500Z". Meant for times from 1970 on, as the division and the remainder both
// round towards zero. The station threads call this at the same time, so gmtime_r fills a local
// struct and not the C library's shared one.
std::string SidsTime(std::int64_t ms) {
    char text[64];
    const std::time_t seconds = ms / 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(ms % 1000));
    return text;
}

// Looks for the line of /proc/PID/status that begins with `field`, which must include the colon.
// From "VmRSS:   2048 kB" atol skips the blanks and stops at the unit, giving 2048. The result is
// -1 when the file cannot be read or has no such line, so it has to be asked while the process is
// still running.
long ResidentKiB(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field)) return std::atol(line.c_str() + std::strlen(field));
    }
    return -1;
}

// Reorders the caller's vector but keeps its values, so it can be asked again for another `p` on
// the same vector. The position is rounded down: of 200 values, p = 0.99 gives 0.99 * 199 =
// 197.01, the value at index 197 in sorted order. With p = 1.0 it is the largest value, and
// without values it is 0.
double Percentile(std::vector<double>& values, double p) {
    if (values.empty()) return 0;
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at),
                     values.end());
    return values[at];
}

// Starts a server on an empty database, lets one thread per station post frames until the time is
// up, and samples the server's memory and log once a second from this thread. `perStation` of 0
// means that each station sends its next frame as soon as the last is answered. `frames` must not
// be empty and `seconds` must be at least 1, because the report reads the last memory sample.
void Load(const std::string& serverPath, const std::vector<std::string>& serverOptions,
          int stations, int seconds, double perStation, const std::vector<Heard>& frames) {
    const test::TempDir dir;
    // All stations send from one address and under callsigns the empty database has not seen, so
    // the limits are set high to keep them from shaping the result. Port 0 lets the system choose
    // a free port.
    std::vector<std::string> args{serverPath,
                                  "--listen",
                                  "127.0.0.1:0",
                                  "--db",
                                  dir.File("load.db"),
                                  "--norad",
                                  std::to_string(kNorad),
                                  "--rate-per-source",
                                  "100000/100000",
                                  "--rate-per-address",
                                  "100000/100000",
                                  "--new-callsigns-per-day",
                                  "10000000"};
    args.insert(args.end(), serverOptions.begin(), serverOptions.end());
    test::ChildProcess server(args);
    // The chosen port is known only from the server's output, so nothing can connect before this
    // text has appeared.
    server.WaitFor([](const std::string& out, const std::string&) {
        return out.find("serving") != std::string::npos;
    });
    const std::string out = server.Out();
    const int port = std::atoi(out.c_str() + out.find(':', out.find("127.0.0.1")) + 1);

    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<double> answerMs;
    std::atomic<long> accepted{0}, refused{0}, failed{0};
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int s = 0; s < stations; ++s) {
        // The station number is captured by value because the loop goes on changing it. Everything
        // else is captured by reference and stays alive, as the threads are joined before this
        // function returns.
        threads.emplace_back([&, s] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            // As a station's libcurl does: no 40 ms wait for the ACK of a
            // request's first segment before its body goes out.
            client.set_tcp_nodelay(true);
            client.set_read_timeout(30);
            std::vector<double> mine;
            const std::string callsign = "ST" + std::to_string(s);
            // Paced stations send at their own rate, spread over the second.
            const auto period = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(perStation > 0 ? 1 / perStation : 0));
            // Staggers the first sends over one period. With 200 stations at 2 frames a second the
            // period is 500 ms, and station 50 starts 500 * 50 / 200 = 125 ms after the start.
            auto next = start + period * s / stations;
            // Station s takes the numbers s, s + stations, s + 2 * stations and so on, so no two
            // stations ever use the same number and they need no shared counter.
            for (std::size_t i = static_cast<std::size_t>(s); !stop;
                 i += static_cast<std::size_t>(stations)) {
                // When the frames run out they are used again, each round with a timestamp one
                // millisecond later, so that a repeat differs from its earlier submission. With
                // 1000 frames, number 2500 is frame 500 with 2 ms added.
                const Heard& heard = frames[i % frames.size()];
                const httplib::Params form{
                    {"noradID", std::to_string(kNorad)},
                    {"source", callsign},
                    {"timestamp",
                     SidsTime(heard.timeMs + static_cast<std::int64_t>(i / frames.size()))},
                    {"frame", Hex(heard.frame)},
                    {"locator", "longLat"},
                    {"longitude", "14.42E"},
                    {"latitude", "50.08N"}};
                // The due times are absolute: after a slow answer the station sends at once until
                // it has caught up, so the offered rate holds on average. The wait ends before the
                // clock is read and is not part of the answer time.
                if (perStation > 0) {
                    std::this_thread::sleep_until(next);
                    next += period;
                }
                const auto sent = Clock::now();
                const auto result = client.Post("/api/telemetry/", form);
                mine.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
                // No result means that the exchange itself failed, while a status other than 201
                // counts as refused. The times of all three outcomes are in the answer times.
                if (!result) {
                    ++failed;
                } else if (result->status == 201) {
                    ++accepted;
                } else {
                    ++refused;
                }
            }
            // Each station hands over its times once, at its end, so the lock does not slow the
            // requests being measured.
            const std::lock_guard lock(mutex);
            answerMs.insert(answerMs.end(), mine.begin(), mine.end());
        });
    }
    std::vector<long> memory;
    std::uintmax_t largestLog = 0;
    // A file that does not exist counts as 0 bytes, since the write-ahead log need not be there at
    // each sample.
    const auto fileSize = [](const std::string& path) {
        std::error_code missing;
        const std::uintmax_t size = std::filesystem::file_size(path, missing);
        return missing ? 0 : size;
    };
    // Sleeping until a time counted from the start keeps the samples from drifting, so memory[i]
    // belongs to second i + 1.
    for (int second = 1; second <= seconds; ++second) {
        std::this_thread::sleep_until(start + std::chrono::seconds(second));
        memory.push_back(ResidentKiB(server.Pid(), "VmRSS:"));
        largestLog = std::max(largestLog, fileSize(dir.File("load.db-wal")));
    }
    // Stations look at this flag only between requests, so each one finishes the request it is in.
    // The elapsed time is taken after the joins and therefore covers every frame counted as
    // accepted.
    stop = true;
    for (auto& thread : threads) thread.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // Memory and file sizes are read before the server is told to stop: its /proc entry goes with
    // the process, and SQLite normally removes the write-ahead log when the last connection
    // closes.
    const long peak = ResidentKiB(server.Pid(), "VmHWM:");
    const std::uintmax_t log = fileSize(dir.File("load.db-wal"));
    const std::uintmax_t onDisk = fileSize(dir.File("load.db")) + log;
    server.Signal(SIGTERM);
    server.Wait();

    std::printf(
        "load: %d stations for %.1f s: %ld accepted (%.0f frames/s), %ld refused, %ld failed\n",
        stations, elapsed, accepted.load(), static_cast<double>(accepted) / elapsed, refused.load(),
        failed.load());
    std::printf("load: answer time median %.1f ms, 99th percentile %.1f ms, worst %.1f ms\n",
                Percentile(answerMs, 0.5), Percentile(answerMs, 0.99), Percentile(answerMs, 1.0));
    std::printf("load: server resident memory (MiB) after");
    // Prints a handful of the samples: 20 of them give a step of 4 and the seconds 1, 5, 9, 13 and
    // 17. The step is at least 1, or the loop would not advance with fewer than five samples.
    for (std::size_t i = 0; i < memory.size(); i += std::max<std::size_t>(1, memory.size() / 5)) {
        std::printf(" %zus: %.1f", i + 1, static_cast<double>(memory[i]) / 1024);
    }
    std::printf(", end: %.1f, peak %.1f\n", static_cast<double>(memory.back()) / 1024,
                static_cast<double>(peak) / 1024);
    // The divisor is at least 1, so a run in which no frame was accepted still prints a figure.
    std::printf(
        "load: write-ahead log at most %.1f MiB (sampled each second), %.1f MiB at the "
        "end; database and log %.0f bytes a frame\n",
        static_cast<double>(largestLog) / (1 << 20), static_cast<double>(log) / (1 << 20),
        static_cast<double>(onDisk) / static_cast<double>(std::max(1L, accepted.load())));
}

// Stores each frame through the store's interface from 64 writers (group
// commit), into `path`; the bytes a frame takes on disk.
void Fill(const std::string& path, const std::vector<Heard>& frames) {
    bench::Stopwatch filling;
    {
        // The inner block destroys the store before the time and the file size are read, so both
        // include whatever closing it still writes.
        store::SqliteStore store(path);
        constexpr std::size_t kWriters = 64;
        std::vector<std::thread> writers;
        for (std::size_t w = 0; w < kWriters; ++w) {
            writers.emplace_back([&, w] {
                // Writer w takes every 64th frame from w on, so each frame is stored exactly once
                // without a shared counter. Of 130 frames, writer 0 stores 0, 64 and 128.
                for (std::size_t i = w; i < frames.size(); i += kWriters) {
                    store.Add({kNorad,
                               frames[i].frame,
                               {"OK1A", frames[i].timeMs, 50.08, 14.42, {}, {}, ""}});
                }
            });
        }
        for (auto& writer : writers) writer.join();
    }
    std::printf("store: %zu frames stored in %.1f s (%.0f frames/s, 64 writers)\n", frames.size(),
                filling.Seconds(), static_cast<double>(frames.size()) / filling.Seconds());
    std::printf(
        "store: %.0f bytes a frame on disk\n",
        static_cast<double>(std::filesystem::file_size(path)) / static_cast<double>(frames.size()));
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A request's time: the first and the median of 21 more.
void Repeated(httplib::Client& client, const std::string& path) {
    std::size_t bytes = 0;
    const auto start = Clock::now();
    // The size stays 0 when the request fails. The status is not looked at, so the body of an
    // error answer is counted like any other.
    if (const auto result = client.Get(path)) bytes = result->body.size();
    const double first = MsSince(start);
    std::vector<double> again;
    for (int i = 0; i < 21; ++i) {
        const auto next = Clock::now();
        client.Get(path);
        again.push_back(MsSince(next));
    }
    std::printf("serve: %s (%zu bytes): first %.1f ms, then median %.1f ms\n", path.c_str(), bytes,
                first, Percentile(again, 0.5));
}

// The whole table: the time to its first byte and to its end.
void WholeTable(httplib::Client& client, const std::string& path) {
    const auto start = Clock::now();
    double firstByte = -1;
    std::size_t bytes = 0;
    // The receiver only counts the bytes, so the table is not kept in memory here, and returning
    // true lets the transfer go on. `firstByte` stays -1 if no body arrives.
    const auto result = client.Get(path, [&](const char*, std::size_t length) {
        if (firstByte < 0) firstByte = MsSince(start);
        bytes += length;
        return true;
    });
    std::printf("serve: %s (%d, %.0f MB): first byte after %.0f ms, whole after %.0f ms\n",
                path.c_str(), result ? result->status : -1, static_cast<double>(bytes) / 1e6,
                firstByte, MsSince(start));
}

// The same answers to a browser, which takes br and gzip, and to a client
// that takes neither.
void Compression(httplib::Client& client, const std::string& anHour) {
    // Without decompression the body keeps the size in which it was sent, which is the number to
    // compare. The client is shared with the measurements that follow, so the setting is put back
    // at the end.
    client.set_decompress(false);
    for (const std::string& path : {std::string("/chart.min.js"), "/api/frames.csv?" + anHour}) {
        for (const char* accepted : {"identity", "br, gzip"}) {
            const auto start = Clock::now();
            const auto result = client.Get(path, {{"Accept-Encoding", accepted}});
            const double ms = MsSince(start);
            std::printf("compression: %s with Accept-Encoding: %s: %.1f ms, %zu bytes %s\n",
                        path.c_str(), accepted, ms, result ? result->body.size() : 0,
                        result ? result->get_header_value("Content-Encoding").c_str() : "");
        }
    }
    client.set_decompress(true);
}

// What a browser asks when it opens the dashboard, one after the other: the
// page's files, the latest values and the stations, and the series of its
// first plots over the last two days (where it finds the last pass).
void DashboardFirstLoad(httplib::Client& client, std::int64_t lastMs) {
    const auto start = Clock::now();
    std::size_t requests = 0;
    for (const server::DashboardFile& file : server::DashboardFiles()) {
        client.Get(file.path, {{"Accept-Encoding", "br, gzip"}});
        ++requests;
    }
    for (const char* path : {"/api/latest", "/api/stations"}) {
        client.Get(path);
        ++requests;
    }
    // Two days are 172,800,000 ms, counted back from the last generated frame and not from today's
    // clock, so the range covers stored data whenever the program runs.
    const std::string twoDays = "&points=10000&from=" + std::to_string(lastMs - 2 * 86'400'000);
    for (const char* field : {"obc_temp_c", "battery_temp_c", "bus_voltage_v", "bus_current_ma"}) {
        client.Get(std::string("/api/series?field=") + field + twoDays);
        ++requests;
    }
    std::printf("serve: the dashboard's first load (%zu requests, one after the other): %.0f ms\n",
                requests, MsSince(start));
}

// Every reception, a page at a time, as the telemetry window reads a server.
void Receptions(httplib::Client& client) {
    std::vector<double> pages;
    std::size_t read = 0, total = 0;
    const auto reading = Clock::now();
    // `after` is the number of the last reception read, and each page moves it on by its count of
    // lines. A page of fewer than 20000 lines is the last: 50,000 receptions take three pages,
    // while 40,000 take two full ones and an empty third. A failed request also ends the loop,
    // with its time already among the pages.
    for (std::size_t after = 0;;) {
        const auto start = Clock::now();
        const auto result = client.Get("/api/receptions?after=" + std::to_string(after));
        pages.push_back(MsSince(start));
        if (!result || result->status != 200) break;
        const std::size_t lines = static_cast<std::size_t>(std::ranges::count(result->body, '\n'));
        total += result->body.size();
        read += lines;
        after += lines;  // numbered from 1 without gaps in this store
        if (lines < 20'000) break;
    }
    std::printf(
        "receptions: %zu read in %zu pages of 20000 (%.0f MB) in %.1f s; a page median %.0f ms, "
        "worst %.0f ms\n",
        read, pages.size(), static_cast<double>(total) / 1e6, MsSince(reading) / 1000,
        Percentile(pages, 0.5), Percentile(pages, 1.0));
}

// Runs all the requests on one client, one after the other, and reads the memory last, so that the
// peak covers them all. `frames` must be those the store was filled with, and not empty: the time
// ranges start at the first one's time.
void Requests(httplib::Client& client, pid_t server, const std::vector<Heard>& frames) {
    std::printf("serve: over %zu frames\n", frames.size());
    const std::int64_t first = frames.front().timeMs;
    const auto range = [first](std::int64_t ms) {
        return "from=" + std::to_string(first) + "&to=" + std::to_string(first + ms);
    };
    Repeated(client, "/api/series?field=obc_temp_c&points=2000");
    Repeated(client, "/api/series?field=obc_temp_c&points=2000&" + range(24 * 3600 * 1000));
    Repeated(client, "/api/latest");
    DashboardFirstLoad(client, frames.back().timeMs);
    WholeTable(client, "/api/frames.csv");
    Compression(client, range(3600 * 1000));
    Receptions(client);
    std::printf("serve: server resident memory %.1f MiB, peak %.1f MiB\n",
                static_cast<double>(ResidentKiB(server, "VmRSS:")) / 1024,
                static_cast<double>(ResidentKiB(server, "VmHWM:")) / 1024);
}

// The program started on a copy of the store: how soon it answers, its
// memory, and the requests a dashboard and a reader make.
void Serve(const std::string& serverPath, const std::string& stored,
           const std::vector<Heard>& frames) {
    const test::TempDir dir;
    const std::string database = dir.File("served.db");
    // The server works on a copy, so the kept store stays as Fill left it and the first start
    // meets the same state in every run. The second start then uses the file as the first one left
    // it.
    std::filesystem::copy_file(stored, database);
    int port = 0;
    for (const char* start : {"first start (the store as it was filled)", "second start"}) {
        const auto started = Clock::now();
        test::ChildProcess server({serverPath, "--listen", "127.0.0.1:0", "--db", database,
                                   "--norad", std::to_string(kNorad)});
        // Any text on the error output also ends the wait, so a server that reports an error
        // instead of serving does not hold up the program here.
        server.WaitFor([](const std::string& out, const std::string& err) {
            return out.find("serving") != std::string::npos || !err.empty();
        });
        const double serving = MsSince(started);
        const std::string out = server.Out();
        port = std::atoi(out.c_str() + out.find(':', out.find("127.0.0.1")) + 1);
        httplib::Client client("127.0.0.1", port);
        // Ten minutes, as an answer over the whole store can take far longer than a single
        // submission.
        client.set_read_timeout(600);
        const auto latest = client.Get("/api/latest");
        std::printf(
            "serve: %s: serving after %.0f ms, first /api/latest (%d) after %.0f ms, "
            "resident %.1f MiB\n",
            start, serving, latest ? latest->status : -1, MsSince(started),
            static_cast<double>(ResidentKiB(server.Pid(), "VmRSS:")) / 1024);
        // The first start is measured only for how soon it answers and its memory. The full set of
        // requests runs once, on the second.
        if (std::string(start) == "second start") Requests(client, server.Pid(), frames);
        // The server has to be gone before the next round starts another one on the same database
        // file.
        server.Signal(SIGTERM);
        server.Wait();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(
            stderr,
            "usage: velkor-bench-server VELKOR_SERVER [--stations=N] [--seconds=N] [--frames=N]\n");
        return 2;
    }
    int stations = 200, seconds = 20;
    double perStation = 0;  // frames a second a station sends; 0: as fast as answered
    std::uint64_t storeFrames = 1'000'000;
    std::string dataDir = ".";               // where the filled store is kept
    std::vector<std::string> serverOptions;  // after --: passed to the server
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Everything after "--" goes to the server of the load part alone; Serve starts its
        // servers without these options.
        if (arg == "--") {
            serverOptions.assign(argv + i + 1, argv + argc);
            break;
        }
        // Each substr skips exactly the length of its prefix, 11 characters for "--stations=", so
        // the two must change together. An argument that matches no prefix is passed over
        // silently.
        if (arg.starts_with("--stations=")) stations = std::stoi(arg.substr(11));
        if (arg.starts_with("--seconds=")) seconds = std::stoi(arg.substr(10));
        if (arg.starts_with("--rate=")) perStation = std::stod(arg.substr(7));
        if (arg.starts_with("--frames=")) storeFrames = std::stoull(arg.substr(9));
        if (arg.starts_with("--data=")) dataDir = arg.substr(7);
    }
    const velkor::test::TempDir dir;
    // Needed even when the filled store already exists: Load sends these frames, and Serve takes
    // its time ranges from the first and the last.
    const auto frames = GeneratedFrames(storeFrames, dir);
    // With --seconds=0 the load is skipped and only the stored series is measured.
    if (seconds > 0) Load(argv[1], serverOptions, stations, seconds, perStation, frames);
    // A store is filled once and kept: filling a million frames takes minutes.
    const std::string stored = dataDir + "/server-" + std::to_string(storeFrames) + ".db";
    // The file name carries the number of frames, such as server-1000000.db, so another --frames
    // gets its own store. Only the name is checked: after a change to the generated frames or to
    // Fill, the old file has to be deleted to be filled anew.
    if (!std::filesystem::exists(stored)) Fill(stored, frames);
    Serve(argv[1], stored, frames);
    std::printf("load average: %s\n", bench::LoadAverage().c_str());
    return 0;
}
