// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The team's members and their sessions. A member is named in the settings
// with a salted, slow hash of the password (libsodium's crypto_pwhash_str,
// Argon2id); no password is kept, logged or shown. Signing in gives a
// random session key, held by the browser as an HttpOnly cookie, that
// expires; the server keeps only a hash of each key.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::server {

struct Member {
    std::string name;
    std::string hash;  // crypto_pwhash_str's text
    bool operator==(const Member&) const = default;
};

// A member's name: 1 to 32 letters, digits, '.', '_' or '-'.
bool IsMemberName(std::string_view name);

// The settings line of a member: "NAME HASH" read back; nothing when it is not
// one.
std::optional<Member> MemberOf(std::string_view line);

// The hash of `password` for a settings line. Throws Error when
// the memory it takes is not there.
std::string HashPassword(std::string_view password);

class Members {
  public:
    explicit Members(std::vector<Member> members);
    // Whether `name` is a member and `password` its password. Takes as long
    // for a name that is not a member's, so that the time tells no names.
    bool Verify(std::string_view name, std::string_view password) const;

  private:
    std::map<std::string, std::string, std::less<>> hashes_;
    std::string unknownHash_;  // checked for a name that is not a member's
};

class Sessions {
  public:
    explicit Sessions(std::int64_t lifetimeMs) : lifetimeMs_(lifetimeMs) {}

    // A new session for `member`, its key as the cookie holds it.
    std::string Open(const std::string& member, std::int64_t nowMs);
    // The member of a session still open; nothing for a key unknown or expired.
    std::optional<std::string> MemberOf(std::string_view key, std::int64_t nowMs);
    void Close(std::string_view key);
    std::int64_t LifetimeMs() const { return lifetimeMs_; }

  private:
    struct Session {
        std::string member;
        std::int64_t expiresMs;
    };
    void DropExpired(std::int64_t nowMs);

    std::int64_t lifetimeMs_;
    std::mutex mutex_;
    std::map<std::string, Session> open_;  // by the hash of the key
};

// The value of cookie `name` in a Cookie header; empty when none.
std::string CookieValue(std::string_view header, std::string_view name);

}  // namespace velkor::server
