// SPDX-License-Identifier: GPL-3.0-or-later
#include "notifier.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "outbuffer.h"
#include "tableformat.h"

namespace velkor::server {

namespace {

// Delivers notices to webhooks and mailboxes from one background thread. Send appends a copy of
// the notice to each target's queue and wakes Loop, which takes the front notice of each target
// that is due and passes it to Deliver with the mutex released. A notice leaves its queue only
// once delivered, so a failing target holds back its own later notices and keeps their order. The
// mutex guards the queues, the retry state and the stop flag; the list of targets is fixed before
// the thread starts.
constexpr std::int64_t kLongestRetryMs = 10 * 60'000;
constexpr long kConnectSeconds = 10;
constexpr long kSendSeconds = 30;

// Monotonic, so setting the system's clock neither hurries nor holds up a retry. Not comparable
// with a notice's timeMs.
std::int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool IsMail(const std::string& url) {
    return url.starts_with("smtp://") || url.starts_with("smtps://");
}

// Writes its comma first, so it can only follow a member already written. With `number` the text
// goes out unquoted and must already be valid JSON.
void Member(OutBuffer& out, const char* key, const std::optional<std::string>& text,
            bool number = false) {
    out.Append(",\"");
    out.Append(key);
    out.Append("\":");
    if (!text) {
        out.Append("null");
    } else if (number) {
        out.Append(*text);
    } else {
        AppendJsonString(out, *text);
    }
}

// RFC 5322's date: "Wed, 04 Sep 2024 00:00:22 +0000".
std::string MailDate(std::int64_t ms) {
    const std::time_t seconds = ms / 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // Fixed English names, as the mail format wants them whatever the locale. tm_wday counts from
    // Sunday as 0, tm_mon from January as 0.
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[utc.tm_wday],
                  utc.tm_mday, kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                  utc.tm_sec);
    return text;
}

// A header's text on one line: no line break of a notice's text can start
// a header of its own.
std::string OneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

std::string MailMessage(const Notice& notice, const NotifySettings& settings) {
    std::string to;
    for (const std::string& address : settings.mailTo) to += (to.empty() ? "" : ", ") + address;
    // The date is the notice's own time, not that of sending, so a mail delivered after retries
    // still shows when the thing happened. The empty line after Content-Type ends the headers.
    return "Date: " + MailDate(notice.timeMs) + "\r\nFrom: " + OneLine(settings.mailFrom) +
           "\r\nTo: " + OneLine(to) + "\r\nSubject: " + OneLine(notice.text) +
           "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
           OneLine(notice.text) + "\r\n\r\n" + OneLine(settings.dashboardUrl) + "\r\n";
}

struct Upload {
    std::string_view left;
};

// libcurl calls this until it returns 0, which ends the mail. Each call hands over at most size *
// count bytes and moves `left` past them.
std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* data) {
    auto* upload = static_cast<Upload*>(data);
    const std::size_t n = std::min(size * count, upload->left.size());
    std::copy_n(upload->left.data(), n, buffer);
    upload->left.remove_prefix(n);
    return n;
}

// Claims every byte as taken: a smaller count would make libcurl fail the transfer.
std::size_t IgnoreAnswer(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

}  // namespace

// Only the beginning is compared, and in lower case; the rest of the address is left for libcurl
// to judge.
bool IsNotifyUrl(const std::string& url) {
    return url.starts_with("http://") || url.starts_with("https://") || IsMail(url);
}

std::string WebhookJson(const Notice& notice, const std::string& dashboardUrl) {
    std::string json;
    OutBuffer out([&json](std::string_view part) { json.append(part); });
    // "text" is written by hand because it comes first and takes no comma. Unset fields appear as
    // null, so the keys are the same in every notice.
    out.Append("{\"text\":");
    AppendJsonString(out, notice.text);
    Member(out, "field", notice.field);
    Member(out, "value", notice.value, true);
    Member(out, "level", notice.level);
    Member(out, "time", std::to_string(notice.timeMs), true);
    Member(out, "url", dashboardUrl);
    out.Append("}");
    out.Flush();
    return json;
}

std::string UrlToLog(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    const auto hostStart = scheme + 3;
    const auto pathStart = url.find('/', hostStart);
    // Without a path, pathStart is npos and substr stops at the end of the text. The path is left
    // out as well, since a webhook's path may itself be the secret.
    std::string host = url.substr(hostStart, pathStart - hostStart);
    // The last '@' counts, so a password holding one is cut whole: "u:p@q@host" leaves "host".
    if (const auto at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
    return url.substr(0, hostStart) + host;
}

Notifier::Notifier(NotifySettings settings, Log log)
    : settings_(std::move(settings)), log_(std::move(log)) {
    static std::once_flag once;
    // libcurl's global state is set up once per process, before a thread here uses it.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    for (const std::string& url : settings_.urls) targets_.push_back({url, {}, 0, 0, false});
    // Started last, when the targets are filled in. The vector does not change size afterwards,
    // which keeps Loop's references valid while the mutex is released.
    thread_ = std::thread([this] { Loop(); });
}

Notifier::~Notifier() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_one();
    // Waits for the pass under way, where each delivery may take up to kSendSeconds. Notices still
    // queued after it are dropped.
    thread_.join();
}

void Notifier::Send(const Notice& notice) {
    {
        const std::lock_guard lock(mutex_);
        for (Target& target : targets_) target.waiting.push_back(notice);
    }
    changed_.notify_one();
}

void Notifier::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        const std::int64_t now = SteadyMs();
        std::optional<std::int64_t> nextDue;
        for (Target& target : targets_) {
            if (target.waiting.empty()) continue;
            if (target.dueMs > now) {
                nextDue = std::min(nextDue.value_or(target.dueMs), target.dueMs);
                continue;
            }
            // Copied, like the url below, so that Deliver works on its own data while Send appends
            // to the queue.
            const Notice notice = target.waiting.front();
            const Target copy{target.url, {}, 0, 0, false};
            lock.unlock();
            const std::string failure = Deliver(copy, notice);
            lock.lock();
            if (failure.empty()) {
                target.waiting.pop_front();
                if (target.failing) log_("notifying " + UrlToLog(target.url) + " works again");
                target.failing = false;
                target.retryMs = 0;
                target.dueMs = 0;
            } else {
                // Only the first failure of a row is logged. log_ runs with mutex_ held, so it
                // must not call Send.
                if (!target.failing) {
                    log_("cannot notify " + UrlToLog(target.url) + ": " + failure +
                         " (trying again, less and less often)");
                }
                target.failing = true;
                // With a first pause of 1000 ms the pauses run 1000, 2000, 4000 and so on to
                // 512000, then stay at 600000.
                target.retryMs = target.retryMs == 0
                                     ? settings_.firstRetryMs
                                     : std::min(target.retryMs * 2, kLongestRetryMs);
                target.dueMs = SteadyMs() + target.retryMs;
            }
            // Send may have queued more for targets already passed over while the mutex was
            // released.
            nextDue = SteadyMs();  // look at every target again
        }
        // Checked before the restart below, so that a long queue cannot keep the destructor
        // waiting.
        if (stopping_) return;
        if (nextDue && *nextDue <= SteadyMs()) continue;
        // Wakes early only for a target with no retry pending (dueMs is 0). A new notice for a
        // failing target does not cut its pause short; the timeout ends that wait.
        const auto pending = [this] {
            return stopping_ || std::any_of(targets_.begin(), targets_.end(), [](const Target& t) {
                       return !t.waiting.empty() && t.dueMs == 0;
                   });
        };
        if (nextDue) {
            changed_.wait_for(lock, std::chrono::milliseconds(*nextDue - SteadyMs()), pending);
        } else {
            changed_.wait(lock, pending);
        }
        if (stopping_) return;
    }
}

std::string Notifier::Deliver(const Target& target, const Notice& notice) const {
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                   &curl_easy_cleanup);
    if (!curl) return "libcurl cannot start";
    char error[CURL_ERROR_SIZE] = "";
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, target.url.c_str());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    // Keeps libcurl from using signals for its timeouts, which is unsuited to a program with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, kSendSeconds);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https,smtp,smtps");
    // Without a write function libcurl would print the answer on standard output.
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &IgnoreAnswer);
    // libcurl does not copy the list, the body or the upload, so all three are declared here to
    // outlive curl_easy_perform.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> list(nullptr, &curl_slist_free_all);
    std::string body;
    Upload upload{};
    if (IsMail(target.url)) {
        body = MailMessage(notice, settings_);
        upload.left = body;
        curl_easy_setopt(handle, CURLOPT_MAIL_FROM, settings_.mailFrom.c_str());
        for (const std::string& to : settings_.mailTo) {
            // Appending returns the list's head, so ownership is released to the call and taken
            // back from it.
            list.reset(curl_slist_append(list.release(), to.c_str()));
        }
        curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, list.get());
        // Over smtp://, TLS when the mail server offers it.
        curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(handle, CURLOPT_READFUNCTION, &ReadUpload);
        curl_easy_setopt(handle, CURLOPT_READDATA, &upload);
    } else {
        body = WebhookJson(notice, settings_.dashboardUrl);
        list.reset(curl_slist_append(nullptr, "Content-Type: application/json"));
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list.get());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    const CURLcode code = curl_easy_perform(handle);
    // The error buffer may stay empty on failure; the code's general text then stands in.
    if (code != CURLE_OK) return *error ? error : curl_easy_strerror(code);
    if (!IsMail(target.url)) {
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        // libcurl counts any HTTP answer as success, so the status is checked here. Redirects are
        // not followed, so a 302 is a failure too.
        if (status < 200 || status >= 300) return "answered " + std::to_string(status);
    }
    return {};
}

}  // namespace velkor::server
