// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Telling the team: an alarm raised red, the satellite fallen silent, heard
// again. Each notice goes to every target once: a webhook (http, https) as a
// JSON POST in the shape Mattermost- and Slack-compatible incoming webhooks
// take, or an e-mail (smtp, smtps) through libcurl. Sending is on a thread
// of its own, so nothing waits for it; a target that fails is tried again
// with a growing pause, its notices kept in order, and the failure is told
// once on standard error.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velkor::server {

struct Notice {
    std::string text;  // one line, for people
    std::optional<std::string> field;
    std::optional<std::string> value;  // as the tables write it
    std::optional<std::string> level;  // "red"
    std::int64_t timeMs = 0;           // of the frame, or when the silence began
};

struct NotifySettings {
    std::vector<std::string> urls;  // http://, https://, smtp://, smtps://
    std::vector<std::string> mailTo;
    std::string mailFrom = "velkor-server@localhost";
    std::string dashboardUrl;          // the link in each notice
    std::int64_t firstRetryMs = 1000;  // then doubled up to kLongestRetryMs
};

// Whether `url` is a target's: its scheme one of the four.
bool IsNotifyUrl(const std::string& url);

// The webhook's body: {"text":..,"field":..,"value":..,"level":..,"time":MS,"url":..}.
std::string WebhookJson(const Notice& notice, const std::string& dashboardUrl);

// `url` without what it may hold of a password: "smtps://mail.example.org:465".
std::string UrlToLog(const std::string& url);

class Notifier {
  public:
    using Log = std::function<void(const std::string& line)>;
    Notifier(NotifySettings settings, Log log);
    ~Notifier();

    // Queued for every target; returns at once.
    void Send(const Notice& notice);

  private:
    struct Target {
        std::string url;
        std::deque<Notice> waiting;
        std::int64_t retryMs = 0;
        std::int64_t dueMs = 0;  // steady clock
        bool failing = false;
    };

    void Loop();
    // The first waiting notice to the target; the failure's reason, or empty.
    std::string Deliver(const Target& target, const Notice& notice) const;

    NotifySettings settings_;
    Log log_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Target> targets_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace velkor::server
