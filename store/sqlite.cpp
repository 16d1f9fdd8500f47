// SPDX-License-Identifier: GPL-3.0-or-later
#include "sqlite.h"

namespace velkor::store {

bool SqliteError::Full() const {
    // With extended codes on, the primary code is the low byte: a failed write gives
    // SQLITE_IOERR_WRITE, 778 = 10 + 3 * 256, and 778 & 0xFF is 10, SQLITE_IOERR.
    const int primary = code_ & 0xFF;
    // A write cut short by the file size limit comes back as an I/O error.
    return primary == SQLITE_FULL || primary == SQLITE_IOERR;
}

Connection::Connection(const std::string& path, bool create) {
    // NOMUTEX leaves out SQLite's own locking, so one connection must not be used by two threads
    // at once.
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    const int code = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (code != SQLITE_OK) {
        // A failed open usually still yields a handle. Its message is copied before the close
        // frees it, and the close is done here because the destructor does not run when a
        // constructor throws.
        const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
        sqlite3_close(db_);
        db_ = nullptr;
        // The store that opens it names the file, once.
        throw SqliteError(code, message);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

Connection::~Connection() {
    // SQLite refuses to close while statements are left, so each Statement must be destroyed
    // before its Connection.
    sqlite3_close(db_);
}

void Connection::Execute(const char* sql) {
    // Runs several statements separated by semicolons and stops at the first that fails; rows are
    // dropped.
    const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) Fail(code);
}

void Connection::Fail(int code) const {
    // The message is that of the connection's latest failed call, so call this before using the
    // connection again.
    throw SqliteError(code, sqlite3_errmsg(db_));
}

Statement::Statement(const Connection& connection, std::string_view sql) : connection_(connection) {
    const int code =
        sqlite3_prepare_v3(connection.Handle(), sql.data(), static_cast<int>(sql.size()),
                           SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
    if (code != SQLITE_OK) connection.Fail(code);
}

Statement::~Statement() {
    sqlite3_finalize(statement_);
}

void Statement::Check(int code) const {
    if (code != SQLITE_OK) connection_.Fail(code);
}

void Statement::Reset() {
    // The result is ignored because a reset only repeats the failure of the last step.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

bool Statement::Step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    // Ends the failed run, so that it does not hold up a rollback; the reset keeps the error
    // message for Fail.
    sqlite3_reset(statement_);
    connection_.Fail(code);
}

void Statement::Run() {
    while (Step()) {
    }
}

void Statement::BindAt(int index, std::int64_t value) {
    Check(sqlite3_bind_int64(statement_, index, value));
}
void Statement::BindAt(int index, double value) {
    Check(sqlite3_bind_double(statement_, index, value));
}
void Statement::BindAt(int index, const std::optional<double>& value) {
    Check(value ? sqlite3_bind_double(statement_, index, *value)
                : sqlite3_bind_null(statement_, index));
}
void Statement::BindAt(int index, const std::optional<std::int64_t>& value) {
    Check(value ? sqlite3_bind_int64(statement_, index, *value)
                : sqlite3_bind_null(statement_, index));
}
void Statement::BindAt(int index, const std::optional<std::string>& value) {
    if (value) return BindAt(index, std::string_view(*value));
    Check(sqlite3_bind_null(statement_, index));
}
void Statement::BindAt(int index, std::string_view value) {
    // SQLITE_TRANSIENT has SQLite copy the text at once, so the caller's value need not live until
    // the step.
    Check(sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
}
void Statement::BindAt(int index, Bytes value) {
    // An empty frame is still a blob, never NULL.
    static const std::uint8_t kNothing = 0;
    Check(sqlite3_bind_blob64(statement_, index, value.empty() ? &kNothing : value.data(),
                              value.size(), SQLITE_TRANSIENT));
}

std::int64_t Statement::Int(int column) const {
    return sqlite3_column_int64(statement_, column);
}
double Statement::Real(int column) const {
    return sqlite3_column_double(statement_, column);
}
std::optional<std::int64_t> Statement::OptionalInt(int column) const {
    // The type is asked before the value is read, since a conversion can change it; Int alone
    // would give 0 for NULL.
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    return Int(column);
}
std::optional<double> Statement::OptionalReal(int column) const {
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    return Real(column);
}
std::optional<std::string> Statement::OptionalText(int column) const {
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    return Text(column);
}
std::string Statement::Text(int column) const {
    const auto* text = sqlite3_column_text(statement_, column);
    // The length is asked after the text, so it counts the UTF-8 bytes. The copy outlives the next
    // step, which ends the pointer.
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                : std::string();
}
std::vector<std::uint8_t> Statement::Blob(int column) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, column));
    // SQLite returns a null pointer for an empty blob as well as for NULL, so both come back as an
    // empty vector.
    return data ? std::vector<std::uint8_t>(data, data + size) : std::vector<std::uint8_t>();
}

}  // namespace velkor::store
