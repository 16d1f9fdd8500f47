// SPDX-License-Identifier: GPL-3.0-or-later
// Members sign in and change alarms: the password asked without echo by
// --add-member, sessions in cookies that expire, sign-ins rate-limited, and
// nothing changed without a session or from a page of another origin.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>

#include "health_fixture.h"
#include "options.h"

namespace velkor::test {
namespace {

constexpr const char* kPassword = "correct horse";

// What the program wrote on the terminal until `text` (or its end).
std::string ReadUntil(int terminal, const std::string& text, std::string& seen) {
    char buffer[256];
    while (seen.find(text) == std::string::npos) {
        pollfd ready{terminal, POLLIN, 0};
        if (::poll(&ready, 1, 30'000) <= 0) break;  // the program is stuck: give up
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(got));
    }
    return seen;
}

struct Dialog {
    std::string terminal;
    int status;
};

// velkor-server --add-member on a terminal of its own, given two passwords.
Dialog AddMember(const std::string& first, const std::string& second) {
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        ::execl(VELKOR_SERVER_PATH, VELKOR_SERVER_PATH, "--add-member", "ana", nullptr);
        ::_exit(127);
    }
    std::string seen;
    ReadUntil(terminal, "Password for ana: ", seen);
    EXPECT_EQ(::write(terminal, (first + "\n").data(), first.size() + 1),
              static_cast<ssize_t>(first.size() + 1));
    ReadUntil(terminal, "again: ", seen);
    EXPECT_EQ(::write(terminal, (second + "\n").data(), second.size() + 1),
              static_cast<ssize_t>(second.size() + 1));
    ReadUntil(terminal, "\x04never", seen);  // to the end
    // Its end (at most 30 s), else it is stopped.
    int status = 0;
    pid_t ended = 0;
    for (int tries = 0; tries < 3000 && ended == 0; ++tries) {
        ended = ::waitpid(child, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ::close(terminal);
    return {seen, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(Members, AddMemberAsksTwiceWithoutEchoAndPrintsALineTheSettingsTake) {
    const Dialog added = AddMember(kPassword, kPassword);
    EXPECT_EQ(added.status, 0) << added.terminal;
    EXPECT_EQ(added.terminal.find(kPassword), std::string::npos) << added.terminal;
    const auto line = added.terminal.find("member = ana $argon2id$");
    ASSERT_NE(line, std::string::npos) << added.terminal;
    std::string setting = added.terminal.substr(line);
    setting = setting.substr(0, setting.find_first_of("\r\n"));

    const TempDir dir;
    const std::string config = dir.File("server.conf");
    { std::ofstream(config) << "norad = 99999\n" << setting << "\n"; }
    const std::vector<std::string_view> args = {"--config", config};
    const auto settings = server::ParseSettings(args);
    ASSERT_EQ(settings.server.members.size(), 1u);
    const server::Members members(settings.server.members);
    EXPECT_TRUE(members.Verify("ana", kPassword));
    EXPECT_FALSE(members.Verify("ana", "correct horse "));
    EXPECT_FALSE(members.Verify("ben", kPassword));

    const Dialog differing = AddMember(kPassword, "correct hose");
    EXPECT_EQ(differing.status, 1);
    EXPECT_NE(differing.terminal.find("differ"), std::string::npos) << differing.terminal;
    EXPECT_EQ(differing.terminal.find("member ="), std::string::npos);
    EXPECT_EQ(differing.terminal.find(kPassword), std::string::npos);
}

server::ServerOptions WithMembers() {
    server::ServerOptions options = LoopbackOptions();
    options.members = {{"ana", server::HashPassword(kPassword)},
                       {"ben", server::HashPassword("battery")}};
    return options;
}

httplib::Result Login(httplib::Client& client, const std::string& name, const std::string& password,
                      httplib::Headers headers = {}) {
    return client.Post("/api/login", headers,
                       httplib::Params{{"name", name}, {"password", password}});
}

std::string SessionCookie(const httplib::Result& login) {
    const std::string cookie = login->get_header_value("Set-Cookie");
    return cookie.substr(0, cookie.find(';'));
}

TEST(Members, ASignedInMemberAcknowledgesAndShelvesOnlyFromThisOrigin) {
    const TempDir dir;
    JudgingServer server(dir, WithMembers());
    server.Submit("OK1A", TroubledPass(kPassMs));
    auto client = server.Client();

    EXPECT_EQ(Login(client, "ana", "wrong")->status, 401);
    EXPECT_EQ(Login(client, "nobody", kPassword)->status, 401);
    EXPECT_EQ(Login(client, "ana", kPassword, {{"Origin", "http://evil.example"}})->status, 403);
    EXPECT_EQ(client.Post("/api/login?name=ana&password=correct+horse", "", "text/plain")->status,
              400);
    const auto login = Login(client, "ana", kPassword);
    ASSERT_EQ(login->status, 204);
    const std::string setCookie = login->get_header_value("Set-Cookie");
    for (const char* attribute :
         {"velkor_session=", "; HttpOnly", "; SameSite=Strict", "; Path=/", "; Max-Age=43200"}) {
        EXPECT_NE(setCookie.find(attribute), std::string::npos) << setCookie;
    }
    EXPECT_EQ(setCookie.find("Secure"), std::string::npos) << setCookie;
    const auto proxied = Login(client, "ben", "battery", {{"X-Forwarded-Proto", "https"}});
    EXPECT_NE(proxied->get_header_value("Set-Cookie").find("; Secure"), std::string::npos);

    const httplib::Headers session = {{"Cookie", "theme=dark; " + SessionCookie(login)}};
    EXPECT_EQ(client.Get("/api/session", session)->body, "{\"member\":\"ana\"}");
    EXPECT_EQ(client.Get("/api/session")->body, "{\"member\":null}");
    EXPECT_EQ(client
                  .Get("/api/session",
                       httplib::Headers{{"Cookie", "velkor_session=" + std::string(64, '0')}})
                  ->body,
              "{\"member\":null}");
    EXPECT_NE(client.Get("/api/alarms", session)->body.find("{\"member\":\"ana\""),
              std::string::npos);

    httplib::Headers foreign = session;
    foreign.emplace("Origin", "http://evil.example");
    httplib::Headers own = session;
    own.emplace("Origin", "http://127.0.0.1:" + std::to_string(server.Port()));
    struct Case {
        const char* name;
        std::string path;
        const httplib::Headers& headers;
        int status;
        std::string holds;
    };
    const Case cases[] = {
        {"from another origin", "/api/alarms/battery_temp_c/acknowledge", foreign, 403, ""},
        {"no such alarm", "/api/alarms/obc_temp_c/acknowledge", session, 404, ""},
        {"shelved for no time", "/api/alarms/battery_temp_c/shelve?minutes=0", session, 400, ""},
        {"shelved for no number", "/api/alarms/battery_temp_c/shelve?minutes=x", session, 400, ""},
        {"acknowledged", "/api/alarms/battery_temp_c/acknowledge", own, 200,
         "\"state\":\"acknowledged\",\"value\":15.0,\"worst_value\":-12.0,"},
        // Back within its limits and acknowledged: cleared, none to acknowledge.
        {"cleared", "/api/alarms/battery_temp_c/acknowledge", session, 404, ""},
        {"shelved", "/api/alarms/radiation_usv_h/shelve?minutes=30", session, 200,
         "\"state\":\"shelved\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = client.Post(c.path, c.headers, "", "text/plain");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status) << result->body;
        EXPECT_NE(result->body.find(c.holds), std::string::npos) << result->body;
    }
    // The battery is back and acknowledged: cleared. The radiation: shelved.
    const std::string alarms = client.Get("/api/alarms")->body;
    EXPECT_EQ(alarms.find("battery_temp_c"), std::string::npos) << alarms;
    EXPECT_NE(alarms.find("\"state\":\"shelved\""), std::string::npos) << alarms;

    EXPECT_EQ(client.Post("/api/logout", foreign, "", "text/plain")->status, 403);
    EXPECT_EQ(client.Post("/api/logout", session, "", "text/plain")->status, 204);
    EXPECT_EQ(
        client.Post("/api/alarms/radiation_usv_h/acknowledge", session, "", "text/plain")->status,
        401);
}

TEST(Members, SessionsExpireAndSignInsAreRateLimited) {
    const TempDir dir;
    server::ServerOptions options = WithMembers();
    options.sessionHours = 2;
    JudgingServer server(dir, options);
    auto client = server.Client();
    const auto login = Login(client, "ana", kPassword);
    ASSERT_EQ(login->status, 204);
    const httplib::Headers session = {{"Cookie", SessionCookie(login)}};
    server.SetNow(kPassMs + 48 * kHourMs + 2 * kHourMs - 1);
    EXPECT_EQ(client.Get("/api/session", session)->body, "{\"member\":\"ana\"}");
    server.SetNow(kPassMs + 48 * kHourMs + 2 * kHourMs);
    EXPECT_EQ(client.Get("/api/session", session)->body, "{\"member\":null}");

    // Per name: a guesser of ben's password is held back, and ben with it
    // until the bucket fills again; ana is not.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Login(client, "ben", "guess")->status, 401);
    EXPECT_EQ(Login(client, "ben", "guess")->status, 429);
    EXPECT_EQ(Login(client, "ben", "battery")->status, 429);
    EXPECT_EQ(Login(client, "ana", kPassword)->status, 204);
    server.SetNow(kPassMs + 48 * kHourMs + 3 * kHourMs);
    EXPECT_EQ(Login(client, "ben", "battery")->status, 204);
    // Per address: one address trying many names.
    int refused = 0;
    for (int i = 0; i < 12; ++i)
        refused += Login(client, "x" + std::to_string(i), "guess")->status == 429;
    EXPECT_GT(refused, 0);
    EXPECT_EQ(Login(client, "ana", kPassword)->status, 429);
}

}  // namespace
}  // namespace velkor::test
