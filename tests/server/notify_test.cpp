// SPDX-License-Identifier: GPL-3.0-or-later
// Notifications: each received once by a webhook and by a mail server on
// loopback, also after the receiver was down; and the server's notices, once
// per red alarm, silence and hearing again, never once per frame.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <condition_variable>
#include <filesystem>

#include "health_fixture.h"
#include "notifier.h"

namespace velkor::test {
namespace {

constexpr auto kPatience = std::chrono::seconds(30);

// A webhook on loopback that keeps the bodies it was posted.
class WebhookReceiver {
  public:
    explicit WebhookReceiver(int port = 0) {
        server_.Post("/hook", [this](const httplib::Request& request, httplib::Response& response) {
            {
                const std::lock_guard lock(mutex_);
                bodies_.push_back(request.body);
                types_.push_back(request.get_header_value("Content-Type"));
            }
            changed_.notify_all();
            response.status = 200;
        });
        port_ = port == 0 ? server_.bind_to_any_port(kLoopback)
                          : (server_.bind_to_port(kLoopback, port) ? port : -1);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~WebhookReceiver() {
        server_.stop();
        thread_.join();
    }
    int Port() const { return port_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/hook"; }
    // The bodies once there are `count` (at most kPatience).
    std::vector<std::string> WaitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kPatience, [&] { return bodies_.size() >= count; });
        return bodies_;
    }
    std::vector<std::string> Types() {
        const std::lock_guard lock(mutex_);
        return types_;
    }

  private:
    httplib::Server server_;
    int port_ = -1;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> bodies_, types_;
};

// A loopback port nothing listens on (for now).
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// aiosmtpd on loopback, writing each message into a folder.
class MailReceiver {
  public:
    MailReceiver(const std::string& folder, int port)
        : folder_(folder),
          process_({"/usr/bin/python3", VELKOR_SMTP_RECEIVER, folder, std::to_string(port)}) {
        listening_ = process_.WaitFor([](const std::string& out, const std::string&) {
            return out.find("listening") != std::string::npos;
        });
    }
    ~MailReceiver() {
        process_.Signal(SIGTERM);
        process_.Wait();
    }
    bool Listening() const { return listening_; }
    // The messages once there are `count` (at most kPatience), in order.
    std::vector<std::string> WaitFor(std::size_t count) const {
        std::vector<std::string> messages;
        process_.WaitFor(
            [&](const std::string&, const std::string&) {
                messages.clear();
                for (const std::string& name : FilesIn(folder_)) {
                    if (name.ends_with(".eml")) {
                        messages.push_back(ReadFileText(folder_ + "/" + name));
                    }
                }
                return messages.size() >= count;
            },
            kPatience);
        return messages;
    }

  private:
    std::string folder_;
    ChildProcess process_;
    bool listening_ = false;
};

// What the notifier logged, to be waited for.
class LogLines {
  public:
    server::Notifier::Log Sink() {
        return [this](const std::string& line) {
            {
                const std::lock_guard lock(mutex_);
                lines_.push_back(line);
            }
            changed_.notify_all();
        };
    }
    std::vector<std::string> WaitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kPatience, [&] { return lines_.size() >= count; });
        return lines_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

server::Notice Red(const std::string& field, const std::string& value) {
    return {"VELKOR " + field + " red: " + value, field, value, "red", kPassMs};
}

// Two notices sent while the receiver is down, a third once it is up: each
// arrives once, in order, and the failure is logged once.
TEST(Notifications, EachArrivesOnceAlsoAfterTheReceiverWasDown) {
    const int port = FreePort();
    const TempDir dir;
    const std::string mail = dir.File("mail");
    std::filesystem::create_directory(mail);
    struct Case {
        const char* name;
        std::string url;
        std::function<std::vector<std::string>(std::size_t)> start;  // then wait for N
    };
    std::unique_ptr<WebhookReceiver> webhook;
    std::unique_ptr<MailReceiver> smtp;
    const Case cases[] = {
        {"webhook", "http://127.0.0.1:" + std::to_string(port) + "/hook",
         [&](std::size_t count) {
             if (!webhook) webhook = std::make_unique<WebhookReceiver>(port);
             return webhook->WaitFor(count);
         }},
        {"mail", "smtp://127.0.0.1:" + std::to_string(port + 1 == 65536 ? port - 1 : port + 1),
         [&](std::size_t count) {
             if (!smtp) {
                 smtp =
                     std::make_unique<MailReceiver>(mail, port + 1 == 65536 ? port - 1 : port + 1);
             }
             return smtp->WaitFor(count);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        server::NotifySettings settings;
        settings.urls = {c.url};
        settings.mailTo = {"team@example.org", "ops@example.org"};
        settings.mailFrom = "velkor@example.org";
        settings.dashboardUrl = "http://127.0.0.1:8073/";
        settings.firstRetryMs = 20;
        server::Notifier notifier(settings, log.Sink());
        notifier.Send(Red("battery_temp_c", "-12.0"));
        notifier.Send({"VELKOR not heard for 12 h", std::nullopt, std::nullopt, std::nullopt,
                       kPassMs + 12 * kHourMs});
        const auto failed = log.WaitFor(1);
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].find("cannot notify " + c.url.substr(0, c.url.find("/hook")) + ": "),
                  0u)
            << failed[0];
        const auto two = c.start(2);
        ASSERT_EQ(two.size(), 2u);
        notifier.Send(Red("radiation_usv_h", "30.4"));
        const auto three = c.start(3);
        ASSERT_EQ(three.size(), 3u);
        const auto lines = log.WaitFor(2);
        ASSERT_EQ(lines.size(), 2u);  // the failure once, and that it works again
        EXPECT_NE(lines[1].find("works again"), std::string::npos);
        if (std::string(c.name) == "webhook") {
            EXPECT_EQ(three[0],
                      "{\"text\":\"VELKOR battery_temp_c red: -12.0\",\"field\":\"battery_temp_c\","
                      "\"value\":-12.0,\"level\":\"red\",\"time\":1725408022000,"
                      "\"url\":\"http://127.0.0.1:8073/\"}");
            EXPECT_EQ(three[1],
                      "{\"text\":\"VELKOR not heard for 12 h\",\"field\":null,\"value\":null,"
                      "\"level\":null,\"time\":1725451222000,\"url\":\"http://127.0.0.1:8073/\"}");
            EXPECT_NE(three[2].find("radiation_usv_h"), std::string::npos);
            EXPECT_EQ(webhook->Types()[0], "application/json");
        } else {
            EXPECT_NE(three[0].find("RCPT: team@example.org,ops@example.org\n"), std::string::npos)
                << three[0];
            EXPECT_NE(three[0].find("Subject: VELKOR battery_temp_c red: -12.0"),
                      std::string::npos);
            EXPECT_NE(three[0].find("From: velkor@example.org"), std::string::npos);
            EXPECT_NE(three[0].find("Date: Wed, 04 Sep 2024 00:00:22 +0000"), std::string::npos);
            EXPECT_NE(three[0].find("http://127.0.0.1:8073/"), std::string::npos);
            EXPECT_NE(three[1].find("Subject: VELKOR not heard for 12 h"), std::string::npos);
            EXPECT_NE(three[2].find("radiation_usv_h"), std::string::npos);
        }
    }
}

TEST(Notifications, NoPasswordOfAUrlIsLogged) {
    EXPECT_EQ(server::UrlToLog("smtps://velkor:s3cret@mail.example.org:465/"),
              "smtps://mail.example.org:465");
    EXPECT_EQ(server::UrlToLog("https://chat.example.org/hooks/abc"), "https://chat.example.org");
}

// The server tells of an alarm raised red once (not again for each red
// frame), of a silence and of hearing again, each once.
TEST(Notifications, TheServerTellsOncePerEventNeverPerFrame) {
    WebhookReceiver receiver;
    const TempDir dir;
    server::ServerOptions options = LoopbackOptions();
    options.silenceHours = 1;
    // The passes are sent up to an hour and a pass before the server's
    // clock reaches them.
    options.rules.clockSkewMinutes = 120;
    options.notify.urls = {receiver.Url()};
    options.notify.dashboardUrl = "http://127.0.0.1:8073/";
    JudgingServer server(dir, options, kPassMs - kHourMs);
    server.Submit("OK1A", TroubledPass(kPassMs));
    server.Events();
    const auto raised = receiver.WaitFor(2);
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_NE(raised[0].find("\"field\":\"battery_temp_c\""), std::string::npos) << raised[0];
    EXPECT_NE(raised[1].find("\"field\":\"radiation_usv_h\""), std::string::npos) << raised[1];

    // Red again two hours on, the alarms still raised: not told again; the
    // silence between and hearing again are.
    const auto second = TroubledPass(kPassMs + 2 * kHourMs, 101);
    server.SetNow(second.back().timeMs);
    server.Submit("OK1A", second);
    server.Events();
    const auto four = receiver.WaitFor(4);
    ASSERT_EQ(four.size(), 4u);
    EXPECT_NE(four[2].find("\"text\":\"VELKOR not heard for 1 h\""), std::string::npos) << four[2];
    EXPECT_NE(four[3].find("\"text\":\"VELKOR heard again\""), std::string::npos) << four[3];

    // Silent again: told once, however often asked.
    server.SetNow(second.back().timeMs + 2 * kHourMs);
    server.Events();
    server.Events();
    const auto five = receiver.WaitFor(5);
    ASSERT_EQ(five.size(), 5u);
    EXPECT_NE(five[4].find("not heard for 1 h"), std::string::npos);
    server.Submit("OK1A", {Nominal(second.back().timeMs + 3 * kHourMs)});
    server.Events();
    const auto six = receiver.WaitFor(6);
    ASSERT_EQ(six.size(), 6u);
    EXPECT_NE(six[5].find("heard again"), std::string::npos);
}

}  // namespace
}  // namespace velkor::test
