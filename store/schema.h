// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The store's tables as numbered steps: step N takes a database from version
// N - 1 to version N, and the version a database is at is kept in its
// `PRAGMA user_version`. A new table or column is a new step at the end; a
// step once released is never changed.

#include <span>
#include <string>

#include "sqlite.h"

namespace velkor::store {

// The version the steps of this build bring a database to.
extern const int kSchemaVersion;

// What a database without a version (user_version 0) already holds, as a
// version: 0 for an empty file.
using VersionProbe = int (*)(const Connection& db);

// The version recorded in the database.
int RecordedVersion(const Connection& db);

// Runs the steps the database at `path` lacks, each in a transaction of its
// own that also records its number, so that a step cut short leaves the
// database at the step before. A database without a version is first given
// the one `probe` finds. Throws StoreUnavailable, naming the file and both
// versions, for a database of a version above steps.size(), and SqliteError
// when a step fails.
void Migrate(Connection& db, const std::string& path, std::span<const char* const> steps,
             VersionProbe probe);

// Brings the database at `path` to kSchemaVersion.
void MigrateToLatest(Connection& db, const std::string& path);

}  // namespace velkor::store
