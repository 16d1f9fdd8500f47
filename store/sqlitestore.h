// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The store in one SQLite file: write-ahead log, one writer thread that
// commits the submissions waiting together (group commit) and answers each
// only once its transaction is synced, the log moved into the database by a
// thread of its own, readers on connections of their own.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "store.h"

namespace velkor::store {

class Connection;
class DatabaseLock;

class SqliteStore : public FrameStore {
  public:
    // Opens the database at `path`, creating it and its tables when missing,
    // and holds it as its only writer (DatabaseLock). Throws StoreUnavailable
    // when it cannot: held by another, read-only, of a newer version.
    // `onFileLost` is told once, naming the file, when the database is found
    // deleted or replaced while open; from then on every Add fails, as what it
    // wrote is not what the next start reads. `tell` is told how far the
    // roll-up of a database kept before roll-ups has come, while it is made
    // at opening.
    explicit SqliteStore(const std::string& path,
                         std::function<void(const std::string& problem)> onFileLost = nullptr,
                         const std::function<void(const std::string& note)>& tell = nullptr);
    ~SqliteStore() override;

    Added Add(const Submission& submission) override;
    void ForEachReception(std::int64_t fromMs, std::int64_t toMs,
                          const std::function<void(const StoredReception&)>& each) const override;
    void ForEachReceptionSince(
        std::int64_t after, std::size_t limit,
        const std::function<void(const StoredReception&)>& each) const override;
    std::vector<std::string> StationsHeard(std::int64_t fromMs, std::int64_t toMs) const override;
    std::optional<std::int64_t> FirstReceptionTime(std::int64_t fromMs,
                                                   std::int64_t toMs) const override;
    void ForEachFrame(std::int64_t fromMs, std::int64_t toMs,
                      const std::function<void(const StoredFrame&)>& each) const override;
    void ForEachFrameSince(std::int64_t afterId,
                           const std::function<void(const StoredFrame&)>& each) const override;
    std::vector<Rollup> Rollups(std::string_view field, std::int64_t spanMs, std::int64_t fromMs,
                                std::int64_t toMs) const override;
    std::optional<Rollup> FirstRollup(std::string_view field, std::int64_t spanMs) const override;
    std::optional<Rollup> LastRollup(std::string_view field, std::int64_t spanMs) const override;
    std::optional<std::pair<double, double>> RollupExtremes(std::string_view field,
                                                            std::int64_t spanMs,
                                                            std::int64_t fromMs,
                                                            std::int64_t toMs) const override;
    std::vector<StoredFrame> LatestFrames(std::size_t count,
                                          std::int64_t notAfterMs) const override;
    std::vector<Station> Stations(const std::optional<StationKey>& after,
                                  std::size_t limit) const override;
    std::uint64_t StationCount() const override;
    bool KnowsStation(std::string_view callsign) const override;
    std::uint64_t FrameCount() const override;

  private:
    struct Waiting;
    class Checkpointer;
    class Writer;
    class ReadLease;

    void WriteLoop();
    ReadLease Reader() const;

    std::string path_;
    std::unique_ptr<DatabaseLock> lock_;          // outlives every connection
    std::unique_ptr<Checkpointer> checkpointer_;  // outlives the writer, which calls it
    std::unique_ptr<Writer> writer_;
    std::mutex queueMutex_;
    std::condition_variable queued_;
    std::deque<Waiting*> queue_;
    bool stopping_ = false;
    std::thread writerThread_;

    mutable std::mutex readersMutex_;
    mutable std::vector<std::unique_ptr<Connection>> idleReaders_;
};

}  // namespace velkor::store
