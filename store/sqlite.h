// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The little of SQLite's C interface the store uses, owned by objects: a
// connection and its prepared statements, values bound by position only.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bytes.h"
#include "failure.h"

namespace velkor::store {

// How long a connection waits for another's lock before it gives up.
inline constexpr int kBusyTimeoutMs = 10000;

// A failed SQLite call. `full` when the disk (or the file size limit) has no
// room left.
class SqliteError : public Error {
  public:
    SqliteError(int code, const std::string& what) : Error(what), code_(code) {}
    int Code() const { return code_; }
    bool Full() const;

  private:
    int code_;
};

class Connection {
  public:
    // Opens (creating when `create`) the database at `path`.
    Connection(const std::string& path, bool create);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* Handle() const { return db_; }
    // Runs statements without parameters (schema, pragmas, transactions).
    void Execute(const char* sql);
    [[noreturn]] void Fail(int code) const;

  private:
    sqlite3* db_ = nullptr;
};

// One transaction of `db` (BEGIN IMMEDIATE: the write lock at once), rolled
// back unless committed.
class Transaction {
  public:
    explicit Transaction(Connection& db) : db_(db) { db_.Execute("BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (db_.Handle() != nullptr && !sqlite3_get_autocommit(db_.Handle())) {
            sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit() { db_.Execute("COMMIT"); }

  private:
    Connection& db_;
};

class Statement {
  public:
    Statement(const Connection& connection, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds the parameters in order from the first, after a reset.
    template <typename... Values>
    Statement& Bind(const Values&... values) {
        Reset();
        int index = 0;
        (BindAt(++index, values), ...);
        return *this;
    }
    // Steps once: true while a row is there to read.
    bool Step();
    // Steps a statement that returns no row.
    void Run();
    void Reset();

    std::int64_t Int(int column) const;
    std::optional<std::int64_t> OptionalInt(int column) const;
    double Real(int column) const;
    std::optional<double> OptionalReal(int column) const;
    std::optional<std::string> OptionalText(int column) const;
    std::string Text(int column) const;
    std::vector<std::uint8_t> Blob(int column) const;

  private:
    void BindAt(int index, std::int64_t value);
    void BindAt(int index, int value) { BindAt(index, static_cast<std::int64_t>(value)); }
    void BindAt(int index, double value);
    void BindAt(int index, const std::optional<double>& value);
    void BindAt(int index, const std::optional<std::int64_t>& value);
    void BindAt(int index, std::string_view value);
    void BindAt(int index, const std::optional<std::string>& value);
    void BindAt(int index, const std::string& value) { BindAt(index, std::string_view(value)); }
    void BindAt(int index, Bytes value);
    void BindAt(int index, const std::vector<std::uint8_t>& value) { BindAt(index, Bytes(value)); }
    void Check(int code) const;

    const Connection& connection_;
    sqlite3_stmt* statement_ = nullptr;
};

}  // namespace velkor::store
