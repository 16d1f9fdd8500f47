// SPDX-License-Identifier: GPL-3.0-or-later
#include "sqlitestore.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <optional>
#include <unordered_map>

#include "dbfile.h"
#include "fnv1a.h"
#include "rollups.h"
#include "schema.h"
#include "sqlite.h"
#include "telemetrytable.h"

namespace velkor::store {

namespace {

// How far apart in milliseconds the receptions of one frame may be: whole
// seconds are compared, as for captures, so a window wide enough for any
// millisecond within them.
constexpr std::int64_t kReachMs = (kSameFrameSeconds + 1) * 1000;

// Submissions committed in one transaction at most.
constexpr std::size_t kMostPerCommit = 1024;

// The log's bounds: started again from its beginning once it holds this many
// pages (16 MiB of 4 KiB pages), and its file cut back to this size after.
constexpr int kLogPagesToRestart = 4096;
constexpr const char* kLogSizeLimit = "PRAGMA journal_size_limit = 16777216;";
constexpr int kMostRestartWaitMs = 200;

// Frames rolled up in one transaction when a database kept before roll-ups
// is opened.
constexpr std::int64_t kFramesPerRollupPart = 50'000;

// Kept on disk: the same across builds (see fnv1a.h).
std::int64_t FrameHash(Bytes frame) {
    return static_cast<std::int64_t>(Fnv1a(frame));
}

// Drops the milliseconds: 12,999 becomes 12.
std::int64_t Seconds(std::int64_t ms) {
    return ms / 1000;
}

// Opens a connection in write-ahead-log mode where a commit returns only once
// it is synced to the disk.
std::unique_ptr<Connection> OpenConnection(const std::string& path, bool create) {
    auto connection = std::make_unique<Connection>(path, create);
    // SQLite opens a file it may not write read-only, and every commit would fail.
    if (sqlite3_db_readonly(connection->Handle(), "main") == 1) {
        throw StoreUnavailable(path + ": read-only: the server needs to write to it");
    }
    connection->Execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
    return connection;
}

[[noreturn]] void ThrowUnavailable(const SqliteError& error) {
    throw StoreUnavailable(error.Full() ? "no room left to store the frame"
                                        : "the frame cannot be stored now");
}

}  // namespace

// Moves the log's pages into the database on a connection and a thread of its
// own, so that no commit waits for it: the writer only says when the log has
// grown. A checkpoint that fails (no room) leaves the log as it is; the
// frames are safe in it.
class SqliteStore::Checkpointer {
  public:
    explicit Checkpointer(const std::string& path)
        : db_(OpenConnection(path, false)), thread_([this] { Loop(); }) {}
    ~Checkpointer() {
        {
            // The flag changes under the mutex so that the change cannot fall between Loop's test
            // of it and its going to sleep, where the notification would be lost.
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wanted_.notify_one();
        thread_.join();
    }

    // Called by the writer's connection after each commit.
    static int LogGrew(void* checkpointer, sqlite3*, const char*, int pages) {
        auto* self = static_cast<Checkpointer*>(checkpointer);
        self->logPages_ = pages;
        if (pages >= kPagesPerCheckpoint) {
            {
                const std::lock_guard lock(self->mutex_);
                self->due_ = true;
            }
            self->wanted_.notify_one();
        }
        return SQLITE_OK;
    }

    // Whether the log has grown past the size at which it is to start again.
    bool LogTooLong() const { return logPages_ >= restartAt_; }

    // Moves the whole log into the database and starts it again from its
    // beginning, on the writer's connection between two commits. The
    // checkpoints of this thread cannot: under a steady stream of commits
    // the log never empties, so it never starts again and grows by every
    // frame. Readers are waited for a moment only: one reading longer leaves
    // the log as it is until it has grown a little more.
    void RestartLog(sqlite3* writer) {
        const std::lock_guard running(running_);
        sqlite3_busy_timeout(writer, kMostRestartWaitMs);
        const int code =
            sqlite3_wal_checkpoint_v2(writer, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
        sqlite3_busy_timeout(writer, kBusyTimeoutMs);
        restartAt_ = code == SQLITE_OK ? kLogPagesToRestart : logPages_ + kLogPagesToRestart / 4;
    }

  private:
    static constexpr int kPagesPerCheckpoint = 1000;  // SQLite's own default

    void Loop() {
        for (;;) {
            std::unique_lock lock(mutex_);
            wanted_.wait(lock, [this] { return stopping_ || due_; });
            if (stopping_) return;
            due_ = false;
            lock.unlock();
            const std::lock_guard running(running_);
            sqlite3_wal_checkpoint_v2(db_->Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                      nullptr);
        }
    }

    std::unique_ptr<Connection> db_;
    // The writer's thread only: the hook is called on it.
    int logPages_ = 0;
    int restartAt_ = kLogPagesToRestart;
    std::mutex running_;  // held by a checkpoint, so that only one runs
    std::mutex mutex_;
    std::condition_variable wanted_;
    bool due_ = false;
    bool stopping_ = false;
    // Declared last because the thread starts in the constructor and uses the members above at
    // once.
    std::thread thread_;
};

// One call of Add on its way through the queue. It lives on the stack of the calling thread, which
// blocks until `answer` is set, so neither it nor the submission is copied. The writer must not
// use the pointer once it has set the answer.
struct SqliteStore::Waiting {
    const Submission* submission;
    std::promise<Added> answer;
};

// The writer's connection and statements, used by the writer thread only.
class SqliteStore::Writer {
  public:
    Writer(const std::string& path, std::function<void(const std::string&)> onFileLost,
           const std::function<void(const std::string&)>& tell)
        : db_(OpenWriting(path, tell)),
          files_{FileIdentity(path), FileIdentity(path + "-wal")},
          onFileLost_(std::move(onFileLost)),
          begin_(*db_, "BEGIN IMMEDIATE"),
          commit_(*db_, "COMMIT"),
          rollback_(*db_, "ROLLBACK"),
          addStation_(*db_, "INSERT INTO stations(callsign) VALUES(?) ON CONFLICT DO NOTHING"),
          stationId_(*db_, "SELECT id FROM stations WHERE callsign = ?"),
          candidates_(*db_,
                      "SELECT id, time_ms, bytes FROM frames WHERE hash = ? AND time_ms BETWEEN ? "
                      "AND ? ORDER BY time_ms"),
          ownCandidates_(*db_,
                         "SELECT r.frame_id, r.time_ms, f.bytes FROM receptions r "
                         "JOIN frames f ON f.id = r.frame_id WHERE r.station_id = ? AND "
                         "r.time_ms BETWEEN ? AND ? AND f.hash = ? ORDER BY r.time_ms"),
          heardBy_(*db_, "SELECT 1 FROM receptions WHERE frame_id = ? AND station_id = ?"),
          addFrame_(*db_,
                    "INSERT INTO frames(norad, time_ms, hash, bytes) VALUES(?, ?, ?, ?) "
                    "RETURNING id"),
          addReception_(*db_,
                        "INSERT INTO receptions(frame_id, station_id, time_ms, latitude, "
                        "longitude, azimuth, elevation, version, number) "
                        "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          countFrame_(*db_,
                      "UPDATE frames SET receptions = receptions + 1, time_ms = min(time_ms, ?) "
                      "WHERE id = ?"),
          countStation_(*db_,
                        "UPDATE stations SET receptions = receptions + 1, "
                        "first_ms = min(coalesce(first_ms, ?1), ?1), "
                        "last_ms = max(coalesce(last_ms, ?1), ?1), "
                        "latitude = iif(?1 >= coalesce(last_ms, ?1), ?2, latitude), "
                        "longitude = iif(?1 >= coalesce(last_ms, ?1), ?3, longitude) "
                        "WHERE id = ?4"),
          backdateReception_(*db_,
                             "UPDATE receptions SET time_ms = ? WHERE frame_id = ? AND "
                             "station_id = ?"),
          backdateFrame_(*db_, "UPDATE frames SET time_ms = min(time_ms, ?) WHERE id = ?"),
          backdateStation_(*db_, "UPDATE stations SET first_ms = min(first_ms, ?) WHERE id = ?"),
          countFrames_(*db_, "UPDATE frame_count SET frames = frames + ?"),
          lastNumber_(LastNumber(*db_)),
          frames_(CountFrames(*db_)),
          rollups_(*db_) {}

    sqlite3* Handle() const { return db_->Handle(); }

    // Commits the batch in one transaction; every submission gets its answer,
    // or all get the failure.
    void Commit(const std::vector<Waiting*>& batch) {
        std::vector<Added> answers;
        std::uint64_t newFrames = 0;
        const std::int64_t lastNumber = lastNumber_;
        try {
            begin_.Bind().Run();
            try {
                for (const Waiting* waiting : batch)
                    answers.push_back(AddOne(*waiting->submission));
                newFrames = static_cast<std::uint64_t>(std::ranges::count_if(
                    answers, [](const Added& added) { return added.newFrame; }));
                if (newFrames > 0) countFrames_.Bind(static_cast<std::int64_t>(newFrames)).Run();
                rollups_.Write();
                commit_.Bind().Run();
            } catch (...) {
                stationIds_.clear();  // ids made in the transaction are gone with it
                rollups_.Clear();
                lastNumber_ = lastNumber;
                try {
                    rollback_.Bind().Run();
                } catch (const SqliteError&) {
                    // Already rolled back by SQLite itself after the failure.
                }
                throw;
            }
        } catch (const SqliteError& error) {
            for (Waiting* waiting : batch) {
                try {
                    ThrowUnavailable(error);
                } catch (...) {
                    waiting->answer.set_exception(std::current_exception());
                }
            }
            return;
        }
        if (!FilesStillThere()) {
            for (Waiting* waiting : batch) {
                waiting->answer.set_exception(std::make_exception_ptr(
                    StoreUnavailable("the frame cannot be stored: the database is gone")));
            }
            return;
        }
        frames_ += newFrames;
        for (std::size_t i = 0; i < batch.size(); ++i) batch[i]->answer.set_value(answers[i]);
    }

    // The frames kept, as the database keeps their count (each commit adds
    // its new frames to it).
    std::uint64_t Frames() const { return frames_; }

  private:
    // Whether the files written are still those the paths name; told once
    // when one is not, which stays so.
    bool FilesStillThere() {
        if (lost_) return false;
        for (const FileIdentity& file : files_) {
            if (file.StillAtItsPath()) continue;
            lost_ = true;
            if (onFileLost_) {
                onFileLost_(file.Path() +
                            ": deleted or replaced while open: submissions are refused (503) "
                            "until the server is started again on the database");
            }
            return false;
        }
        return true;
    }

    // Finds the station's id, making its row on first sight. The insert does nothing for a known
    // callsign, so the select that follows serves old and new stations alike. The cache spares
    // both statements for later submissions and must hold no id from a transaction that was rolled
    // back.
    std::int64_t StationId(const std::string& callsign) {
        if (const auto known = stationIds_.find(callsign); known != stationIds_.end()) {
            return known->second;
        }
        addStation_.Bind(callsign).Run();
        stationId_.Bind(callsign);
        stationId_.Step();
        const std::int64_t id = stationId_.Int(0);
        stationId_.Reset();
        stationIds_.emplace(callsign, id);
        return id;
    }

    struct OwnReception {
        std::int64_t frameId, timeMs;
    };

    // This station's reception of the same bytes within kSameFrameSeconds,
    // if it sent one (a retry, a second decoder, a recording sent again).
    std::optional<OwnReception> SentBefore(const Submission& submission, std::int64_t hash,
                                           std::int64_t station) {
        const std::int64_t time = submission.reception.timeMs;
        ownCandidates_.Bind(station, time - kReachMs, time + kReachMs, hash);
        std::optional<OwnReception> found;
        while (!found && ownCandidates_.Step()) {
            if (IsSameFrame(ownCandidates_.Blob(2), Seconds(ownCandidates_.Int(1)),
                            submission.frame, Seconds(time))) {
                found = OwnReception{ownCandidates_.Int(0), ownCandidates_.Int(1)};
            }
        }
        ownCandidates_.Reset();
        return found;
    }

    // The frame another station heard that this reception is, if any.
    std::optional<std::int64_t> SameFrame(const Submission& submission, std::int64_t hash,
                                          std::int64_t station) {
        const std::int64_t time = submission.reception.timeMs;
        candidates_.Bind(hash, time - kReachMs, time + kReachMs);
        std::optional<std::int64_t> found;
        while (!found && candidates_.Step()) {
            const std::int64_t id = candidates_.Int(0);
            if (!IsSameFrame(candidates_.Blob(2), Seconds(candidates_.Int(1)), submission.frame,
                             Seconds(time))) {
                continue;
            }
            heardBy_.Bind(id, station);
            if (!heardBy_.Step()) found = id;
            heardBy_.Reset();
        }
        candidates_.Reset();
        return found;
    }

    Added AddOne(const Submission& submission) {
        const Reception& reception = submission.reception;
        const std::int64_t hash = FrameHash(submission.frame);
        const std::int64_t station = StationId(reception.station);
        Added added;
        if (const auto before = SentBefore(submission, hash, station)) {
            added.frameId = before->frameId;
            if (reception.timeMs < before->timeMs) {
                Backdate(before->frameId, station, reception.timeMs);
            }
            return added;
        }
        if (const auto same = SameFrame(submission, hash, station)) {
            added.frameId = *same;
        } else {
            addFrame_.Bind(submission.norad, reception.timeMs, hash, submission.frame);
            addFrame_.Step();
            added.frameId = addFrame_.Int(0);
            addFrame_.Reset();
            added.newFrame = true;
            // Rolled up at the time it is first stored: a reception heard
            // earlier later moves the frame's time, not its roll-up.
            rollups_.Add(submission.frame, reception.timeMs);
        }
        addReception_
            .Bind(added.frameId, station, reception.timeMs, reception.latitude, reception.longitude,
                  reception.azimuth, reception.elevation, reception.version, ++lastNumber_)
            .Run();
        countFrame_.Bind(reception.timeMs, added.frameId).Run();
        countStation_.Bind(reception.timeMs, reception.latitude, reception.longitude, station)
            .Run();
        added.newReception = true;
        return added;
    }

    // A reception sent again with an earlier time keeps the earliest.
    void Backdate(std::int64_t frameId, std::int64_t station, std::int64_t timeMs) {
        backdateReception_.Bind(timeMs, frameId, station).Run();
        backdateFrame_.Bind(timeMs, frameId).Run();
        backdateStation_.Bind(timeMs, station).Run();
    }

    static std::unique_ptr<Connection> OpenWriting(
        const std::string& path, const std::function<void(const std::string&)>& tell) {
        auto db = OpenConnection(path, true);
        db->Execute(kLogSizeLimit);
        MigrateToLatest(*db, path);
        RollUpBacklog(*db, tell);
        return db;
    }

    // Rolls up the frames kept before the database had roll-ups, a part at a
    // time, each part in a transaction that also records how far it got: a
    // start cut short goes on from there the next time.
    static void RollUpBacklog(Connection& db, const std::function<void(const std::string&)>& tell) {
        Statement backlog(db, "SELECT next_id, last_id FROM rollup_backlog");
        if (!backlog.Bind().Step()) return;
        std::int64_t next = backlog.Int(0);
        const std::int64_t last = backlog.Int(1);
        backlog.Reset();
        const std::int64_t first = next;
        Statement frames(db, "SELECT id, time_ms, bytes FROM frames WHERE id >= ? AND id <= ?");
        Statement advance(db, "UPDATE rollup_backlog SET next_id = ?");
        Statement done(db, "DELETE FROM rollup_backlog");
        RollupBatch batch(db);
        while (next <= last) {
            const std::int64_t through = std::min(last, next + kFramesPerRollupPart - 1);
            db.Execute("BEGIN IMMEDIATE");
            frames.Bind(next, through);
            while (frames.Step()) batch.Add(frames.Blob(2), frames.Int(1));
            frames.Reset();
            batch.Write();
            next = through + 1;
            if (next <= last) {
                advance.Bind(next).Run();
            } else {
                done.Bind().Run();
            }
            db.Execute("COMMIT");
            if (tell) {
                tell("rolling up the frames kept before: " + std::to_string(next - first) + " of " +
                     std::to_string(last - first + 1) + " frame numbers");
            }
        }
    }

    static std::uint64_t CountFrames(const Connection& db) {
        Statement count(db, "SELECT frames FROM frame_count");
        count.Bind().Step();
        return static_cast<std::uint64_t>(count.Int(0));
    }

    // Continues the numbering after a restart. An empty table gives 0, so the first reception gets
    // number 1.
    static std::int64_t LastNumber(const Connection& db) {
        Statement last(db, "SELECT coalesce(max(number), 0) FROM receptions");
        last.Bind().Step();
        return last.Int(0);
    }

    std::unique_ptr<Connection> db_;
    const FileIdentity files_[2];  // the database and its log
    std::function<void(const std::string&)> onFileLost_;
    bool lost_ = false;
    Statement begin_, commit_, rollback_;
    Statement addStation_, stationId_, candidates_, ownCandidates_, heardBy_, addFrame_;
    Statement addReception_;
    Statement countFrame_, countStation_;
    Statement backdateReception_, backdateFrame_, backdateStation_;
    Statement countFrames_;
    std::int64_t lastNumber_;  // of the last reception stored
    std::atomic<std::uint64_t> frames_;
    std::unordered_map<std::string, std::int64_t> stationIds_;
    RollupBatch rollups_;  // of the transaction being written
};

// A reading connection borrowed from the idle ones for one query.
class SqliteStore::ReadLease {
  public:
    ReadLease(const SqliteStore& store, std::unique_ptr<Connection> connection)
        : store_(store), connection_(std::move(connection)) {}
    ReadLease(ReadLease&&) = default;
    ~ReadLease() {
        // A lease that was moved from holds no connection and gives nothing back.
        if (!connection_) return;
        const std::lock_guard lock(store_.readersMutex_);
        store_.idleReaders_.push_back(std::move(connection_));
    }
    const Connection& operator*() const { return *connection_; }

  private:
    const SqliteStore& store_;
    std::unique_ptr<Connection> connection_;
};

SqliteStore::SqliteStore(const std::string& path,
                         std::function<void(const std::string& problem)> onFileLost,
                         const std::function<void(const std::string& note)>& tell)
    : path_(path), lock_(std::make_unique<DatabaseLock>(path)) {
    try {
        writer_ = std::make_unique<Writer>(path, std::move(onFileLost), tell);
        checkpointer_ = std::make_unique<Checkpointer>(path);
        // In place of SQLite's checkpoints within the commit.
        sqlite3_wal_hook(writer_->Handle(), &Checkpointer::LogGrew, checkpointer_.get());
    } catch (const SqliteError& error) {
        throw StoreUnavailable(path + ": " + error.what());
    }
    writerThread_ = std::thread([this] { WriteLoop(); });
}

SqliteStore::~SqliteStore() {
    {
        const std::lock_guard lock(queueMutex_);
        // Submissions already queued are still committed and answered: WriteLoop ends only when
        // the queue is empty.
        stopping_ = true;
    }
    queued_.notify_all();
    writerThread_.join();
}

Added SqliteStore::Add(const Submission& submission) {
    Waiting waiting{&submission, {}};
    // Taken before the submission is queued, since from then on the writer may answer at any
    // moment.
    auto answer = waiting.answer.get_future();
    {
        const std::lock_guard lock(queueMutex_);
        queue_.push_back(&waiting);
    }
    queued_.notify_one();
    return answer.get();
}

void SqliteStore::WriteLoop() {
    std::vector<Waiting*> batch;
    for (;;) {
        {
            std::unique_lock lock(queueMutex_);
            queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            while (!queue_.empty() && batch.size() < kMostPerCommit) {
                batch.push_back(queue_.front());
                queue_.pop_front();
            }
        }
        // Whatever arrives while this commit syncs waits for the next one.
        writer_->Commit(batch);
        batch.clear();
        if (checkpointer_->LogTooLong()) checkpointer_->RestartLog(writer_->Handle());
    }
}

SqliteStore::ReadLease SqliteStore::Reader() const {
    {
        const std::lock_guard lock(readersMutex_);
        if (!idleReaders_.empty()) {
            auto connection = std::move(idleReaders_.back());
            idleReaders_.pop_back();
            return ReadLease(*this, std::move(connection));
        }
    }
    try {
        auto connection = std::make_unique<Connection>(path_, false);
        connection->Execute("PRAGMA query_only=1;");
        return ReadLease(*this, std::move(connection));
    } catch (const SqliteError& error) {
        ThrowUnavailable(error);
    }
}

namespace {

// Runs a query, turning SQLite's failures into the store's.
template <typename Body>
auto Query(Body&& body) {
    try {
        return body();
    } catch (const SqliteError& error) {
        throw StoreUnavailable(error.Full() ? "the store cannot be read"
                                            : "the store cannot be read now");
    }
}

}  // namespace

namespace {

// The receptions of a query on receptions `r` that takes `values` as its parameters.
template <typename... Values>
void EachReception(const Connection& db, std::string_view where,
                   const std::function<void(const StoredReception&)>& each,
                   const Values&... values) {
    Statement query(db,
                    "SELECT r.number, r.frame_id, f.bytes, s.callsign, r.time_ms, r.latitude, "
                    "r.longitude, r.azimuth, r.elevation, r.version FROM receptions r "
                    "JOIN frames f ON f.id = r.frame_id JOIN stations s ON s.id = r.station_id " +
                        std::string(where));
    query.Bind(values...);
    // One row object serves the whole query, so `each` must copy what it wants to keep. The read
    // transaction stays open while `each` runs, and a slow one keeps checkpoints from moving the
    // newer part of the log.
    StoredReception row;
    while (query.Step()) {
        row.number = query.Int(0);
        row.frameId = query.Int(1);
        row.frame = query.Blob(2);
        row.reception = {query.Text(3),         query.Int(4),          query.Real(5), query.Real(6),
                         query.OptionalReal(7), query.OptionalReal(8), query.Text(9)};
        each(row);
    }
}

}  // namespace

void SqliteStore::ForEachReception(std::int64_t fromMs, std::int64_t toMs,
                                   const std::function<void(const StoredReception&)>& each) const {
    // Declared outside the query so that the statement is gone before the connection returns to
    // the idle ones, where another thread may take it. The same holds for the other reads.
    const ReadLease db = Reader();
    Query([&] {
        EachReception(*db, "WHERE r.time_ms >= ? AND r.time_ms < ? ORDER BY r.time_ms, r.frame_id",
                      each, fromMs, toMs);
    });
}

void SqliteStore::ForEachReceptionSince(
    std::int64_t after, std::size_t limit,
    const std::function<void(const StoredReception&)>& each) const {
    const ReadLease db = Reader();
    // In SQLite a LIMIT of 0 gives no rows and a negative one sets no limit.
    Query([&] {
        EachReception(*db, "WHERE r.number > ? ORDER BY r.number LIMIT ?", each, after,
                      static_cast<std::int64_t>(limit));
    });
}

std::vector<std::string> SqliteStore::StationsHeard(std::int64_t fromMs, std::int64_t toMs) const {
    const ReadLease db = Reader();
    return Query([&] {
        Statement query(*db,
                        "SELECT callsign FROM stations s WHERE EXISTS (SELECT 1 FROM receptions r "
                        "WHERE r.station_id = s.id AND r.time_ms >= ? AND r.time_ms < ?) "
                        "ORDER BY callsign");
        query.Bind(fromMs, toMs);
        std::vector<std::string> callsigns;
        while (query.Step()) callsigns.push_back(query.Text(0));
        return callsigns;
    });
}

std::optional<std::int64_t> SqliteStore::FirstReceptionTime(std::int64_t fromMs,
                                                            std::int64_t toMs) const {
    const ReadLease db = Reader();
    return Query([&]() -> std::optional<std::int64_t> {
        Statement query(*db,
                        "SELECT min(time_ms) FROM receptions WHERE time_ms >= ? AND time_ms < ?");
        query.Bind(fromMs, toMs);
        query.Step();
        return query.OptionalInt(0);
    });
}

namespace {

std::vector<Rollup> EachRollup(Statement& query) {
    std::vector<Rollup> rollups;
    while (query.Step()) {
        rollups.push_back({query.Int(0),
                           static_cast<std::uint64_t>(query.Int(1)),
                           {query.Int(2), query.Real(3)},
                           {query.Int(4), query.Real(5)},
                           {query.Int(6), query.Real(7)},
                           {query.Int(8), query.Real(9)}});
    }
    return rollups;
}

constexpr const char* kRollupColumns =
    "SELECT start_ms, count, first_ms, first, low_ms, low, high_ms, high, last_ms, last "
    "FROM rollups WHERE span_ms = ? AND field = ? ";

}  // namespace

std::vector<Rollup> SqliteStore::Rollups(std::string_view field, std::int64_t spanMs,
                                         std::int64_t fromMs, std::int64_t toMs) const {
    const ReadLease db = Reader();
    return Query([&] {
        Statement query(*db, std::string(kRollupColumns) +
                                 "AND start_ms >= ? AND start_ms < ? ORDER BY start_ms");
        query.Bind(spanMs, field, fromMs, toMs);
        return EachRollup(query);
    });
}

std::optional<Rollup> SqliteStore::FirstRollup(std::string_view field, std::int64_t spanMs) const {
    const ReadLease db = Reader();
    return Query([&]() -> std::optional<Rollup> {
        Statement query(*db, std::string(kRollupColumns) + "ORDER BY start_ms LIMIT 1");
        query.Bind(spanMs, field);
        auto rollups = EachRollup(query);
        if (rollups.empty()) return std::nullopt;
        return rollups.front();
    });
}

std::optional<Rollup> SqliteStore::LastRollup(std::string_view field, std::int64_t spanMs) const {
    const ReadLease db = Reader();
    return Query([&]() -> std::optional<Rollup> {
        Statement query(*db, std::string(kRollupColumns) + "ORDER BY start_ms DESC LIMIT 1");
        query.Bind(spanMs, field);
        auto rollups = EachRollup(query);
        if (rollups.empty()) return std::nullopt;
        return rollups.front();
    });
}

std::optional<std::pair<double, double>> SqliteStore::RollupExtremes(std::string_view field,
                                                                     std::int64_t spanMs,
                                                                     std::int64_t fromMs,
                                                                     std::int64_t toMs) const {
    const ReadLease db = Reader();
    return Query([&]() -> std::optional<std::pair<double, double>> {
        Statement query(*db,
                        "SELECT min(low), max(high) FROM rollups WHERE span_ms = ? AND field = ? "
                        "AND start_ms >= ? AND start_ms < ?");
        query.Bind(spanMs, field, fromMs, toMs);
        query.Step();
        const auto low = query.OptionalReal(0), high = query.OptionalReal(1);
        if (!low || !high) return std::nullopt;
        return std::pair(*low, *high);
    });
}

namespace {

// The frames of a query on the frames table that takes `values` as its parameters.
template <typename... Values>
void EachFrame(const Connection& db, std::string_view where,
               const std::function<void(const StoredFrame&)>& each, const Values&... values) {
    Statement query(
        db, std::string("SELECT id, time_ms, bytes, receptions FROM frames ") + std::string(where));
    query.Bind(values...);
    StoredFrame row;
    while (query.Step()) {
        row.id = query.Int(0);
        row.timeMs = query.Int(1);
        row.frame = query.Blob(2);
        row.receptions = static_cast<std::uint32_t>(query.Int(3));
        each(row);
    }
}

}  // namespace

void SqliteStore::ForEachFrame(std::int64_t fromMs, std::int64_t toMs,
                               const std::function<void(const StoredFrame&)>& each) const {
    const ReadLease db = Reader();
    Query([&] {
        EachFrame(*db, "WHERE time_ms >= ? AND time_ms < ? ORDER BY time_ms, id", each, fromMs,
                  toMs);
    });
}

void SqliteStore::ForEachFrameSince(std::int64_t afterId,
                                    const std::function<void(const StoredFrame&)>& each) const {
    // Goes by id, not by time, because a late report can move a frame's time back, while its id
    // stays.
    const ReadLease db = Reader();
    Query([&] { EachFrame(*db, "WHERE id > ? ORDER BY id", each, afterId); });
}

std::vector<StoredFrame> SqliteStore::LatestFrames(std::size_t count,
                                                   std::int64_t notAfterMs) const {
    const ReadLease db = Reader();
    std::vector<StoredFrame> frames;
    Query([&] {
        EachFrame(
            *db, "WHERE time_ms <= ? ORDER BY time_ms DESC, id DESC LIMIT ?",
            [&](const StoredFrame& frame) { frames.push_back(frame); }, notAfterMs,
            static_cast<std::int64_t>(count));
    });
    return frames;
}

std::vector<Station> SqliteStore::Stations(const std::optional<StationKey>& after,
                                           std::size_t limit) const {
    // The page is kept by the sort as it reads: memory for `limit` rows only.
    const ReadLease db = Reader();
    return Query([&] {
        Statement query(*db,
                        "SELECT callsign, receptions, first_ms, last_ms, latitude, longitude "
                        "FROM stations WHERE receptions > 0 AND (? OR last_ms < ? OR "
                        "(last_ms = ? AND callsign > ?)) ORDER BY last_ms DESC, callsign LIMIT ?");
        const StationKey key = after.value_or(StationKey{});
        query.Bind(after ? 0 : 1, key.lastMs, key.lastMs, key.callsign,
                   static_cast<std::int64_t>(limit));
        std::vector<Station> stations;
        while (query.Step()) {
            stations.push_back({query.Text(0), static_cast<std::uint64_t>(query.Int(1)),
                                query.Int(2), query.Int(3), query.Real(4), query.Real(5)});
        }
        return stations;
    });
}

std::uint64_t SqliteStore::StationCount() const {
    const ReadLease db = Reader();
    return Query([&] {
        Statement query(*db, "SELECT count(*) FROM stations WHERE receptions > 0");
        query.Bind();
        query.Step();
        return static_cast<std::uint64_t>(query.Int(0));
    });
}

bool SqliteStore::KnowsStation(std::string_view callsign) const {
    const ReadLease db = Reader();
    return Query([&] {
        Statement query(*db, "SELECT 1 FROM stations WHERE callsign = ? AND receptions > 0");
        query.Bind(callsign);
        return query.Step();
    });
}

std::uint64_t SqliteStore::FrameCount() const {
    return writer_->Frames();
}

}  // namespace velkor::store
