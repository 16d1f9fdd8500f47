// SPDX-License-Identifier: GPL-3.0-or-later
// velkor-server as a process, and an operator's slips: a second server on the
// same port or database, a database it cannot or must not write, a database
// deleted or replaced under it. Nothing is split between two databases, and
// no frame is acknowledged that the next start would not find.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "csv_reader.h"
#include "schema.h"
#include "server_fixture.h"
#include "sqlite.h"

namespace velkor::test {
namespace {

int Post(const ServerProcess& server, const HeardFrame& heard) {
    auto client = server.Client();
    const auto result = client.Post("/api/telemetry/", SidsForm("OK1A", heard));
    return result ? result->status : -1;
}

std::size_t FramesServed(const ServerProcess& server) {
    auto client = server.Client();
    const auto result = client.Get("/api/frames.csv");
    if (!result || result->status != 200) return 0;
    return ParseCsv(result->body).size() - 1;
}

void Stop(ServerProcess& server) {
    server.Process().Signal(SIGTERM);
    ASSERT_EQ(server.Process().Wait(), 0) << server.Process().Err();
}

// A second server is refused at start, saying why, and the first one goes on
// taking every frame into its own database.
TEST(OperatorSlips, ASecondServerOnThePortOrTheDatabaseIsRefused) {
    struct Case {
        const char* name;
        bool samePort, sameDatabase;
        const char* why;
    };
    const Case cases[] = {
        {"the same port", true, false, "cannot listen on 127.0.0.1:"},
        {"the same database", false, true, "in use by another server"},
    };
    const auto pass = SamplePass();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        ServerProcess first(dir.File("first.db"));
        ASSERT_GT(first.Port(), 0) << first.Process().Err();
        std::vector<std::string> more;
        if (c.samePort) more = {"--listen", "127.0.0.1:" + std::to_string(first.Port())};
        ServerProcess second(dir.File(c.sameDatabase ? "first.db" : "second.db"), more);
        EXPECT_EQ(second.Process().Wait(), 1) << second.Process().Out();
        const std::string err = second.Process().Err();
        EXPECT_NE(err.find(c.why), std::string::npos) << err;
        if (c.samePort) {
            EXPECT_NE(err.find("Address already in use"), std::string::npos) << err;
            // Refused before it made anything.
            EXPECT_FALSE(std::filesystem::exists(dir.File("second.db")));
            EXPECT_FALSE(std::filesystem::exists(dir.File("second.db.lock")));
        }
        for (std::size_t i = 0; i < 20; ++i) ASSERT_EQ(Post(first, pass[i]), 201);
        EXPECT_EQ(FramesServed(first), 20u);
        Stop(first);
    }
}

// A database the server cannot or must not write is refused at start,
// naming it and saying why, and is left as it was.
TEST(OperatorSlips, ADatabaseItMustNotWriteIsRefusedAtStart) {
    struct Case {
        const char* name;
        std::function<bool(const std::string& folder, const std::string& database)> spoil;
        const char* why;
    };
    const Case cases[] = {
        {"a newer version's",
         [](const std::string&, const std::string& database) {
             { store::SqliteStore made(database); }
             const std::string newer = std::to_string(store::kSchemaVersion + 1);
             store::Connection(database, false).Execute(("PRAGMA user_version = " + newer).c_str());
             return true;
         },
         "written by a newer version"},
        {"on a read-only file system",
         [](const std::string& folder, const std::string& database) {
             if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=4m") != 0) {
                 std::printf("a tmpfs cannot be mounted here (%s)\n", std::strerror(errno));
                 return false;
             }
             { store::SqliteStore made(database); }
             return ::mount("tmpfs", folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
         },
         "read-only"},
        {"a folder in its place",
         [](const std::string&, const std::string& database) {
             return std::filesystem::create_directory(database);
         },
         "unable to open database file"},
        {"not a database",
         [](const std::string&, const std::string& database) {
             std::ofstream(database) << "a note, not a database\n";
             return true;
         },
         "file is not a database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const std::string folder = dir.File("db");
        std::filesystem::create_directory(folder);
        const std::string database = folder + "/frames.db";
        if (c.spoil(folder, database)) {
            ServerProcess server(database);
            EXPECT_EQ(server.Process().Wait(), 1) << server.Process().Out();
            const std::string err = server.Process().Err();
            EXPECT_NE(err.find(database + ": " + c.why), std::string::npos) << err;
            EXPECT_EQ(err.find(database), err.rfind(database)) << "named more than once: " << err;
            EXPECT_EQ(server.Process().Out().find("serving"), std::string::npos);
        }
        ::umount2(folder.c_str(), MNT_DETACH);
    }
}

// A limits file that cannot be read or has a bad line refuses the start with
// the core's message (the file and the line), and no frame is judged by
// other limits than the ones meant.
TEST(OperatorSlips, ABadLimitsFileIsRefusedAtStart) {
    const TempDir dir;
    const std::string bad = dir.File("limits.conf");
    { std::ofstream(bad) << "# ours\nbattery_temp_c = -10 0 40\n"; }
    const std::string missing = dir.File("none.conf");
    for (const auto& [file, why] : {std::pair{bad, bad + ":2:"}, std::pair{missing, missing}}) {
        SCOPED_TRACE(file);
        ServerProcess server(dir.File("frames.db"), {"--limits", file});
        EXPECT_EQ(server.Process().Wait(), 1) << server.Process().Out();
        const std::string err = server.Process().Err();
        EXPECT_NE(err.find(why), std::string::npos) << err;
        EXPECT_EQ(server.Process().Out().find("serving"), std::string::npos);
    }
}

// The database deleted or replaced while serving: 503 from then on, never a
// 201 for a frame the next start would not find, and a line naming the file.
// (A frame answered 503 may still be found later: its commit went to a log
// that the next start reads.)
TEST(OperatorSlips, ADatabaseGoneWhileServingIsNoticed) {
    struct Case {
        const char* name;
        std::function<void(const std::string& database)> lose;
    };
    const Case cases[] = {
        {"deleted", [](const std::string& database) { std::filesystem::remove(database); }},
        {"replaced by a copy",
         [](const std::string& database) {
             std::filesystem::copy_file(database, database + ".copy");
             std::filesystem::rename(database + ".copy", database);
         }},
    };
    const auto pass = SamplePass();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const std::string database = dir.File("frames.db");
        {
            ServerProcess server(database);
            ASSERT_EQ(Post(server, pass[0]), 201) << server.Process().Err();
            c.lose(database);
            for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(Post(server, pass[i]), 503);
            ASSERT_TRUE(server.Process().WaitFor([&](const std::string&, const std::string& err) {
                return err.find(database + ": deleted or replaced") != std::string::npos;
            })) << server.Process().Err();
            Stop(server);
            const std::string err = server.Process().Err();
            EXPECT_EQ(err.find("deleted or replaced", err.find("deleted or replaced") + 1),
                      std::string::npos)
                << "told once: " << err;
        }
        // Started again, it takes frames into the file now at the path.
        ServerProcess again(database);
        EXPECT_EQ(Post(again, pass[10]), 201) << again.Process().Err();
        Stop(again);
    }
}

}  // namespace
}  // namespace velkor::test
