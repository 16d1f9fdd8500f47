// SPDX-License-Identifier: GPL-3.0-or-later
#include "members.h"

#include <sodium.h>

#include <stdexcept>

#include "failure.h"

namespace velkor::server {

namespace {

// Checks members' passwords and keeps track of who is signed in. Settings lines become name and
// hash pairs, from which Members is built, and Verify tests a sign-in against them. Sessions holds
// its own map under a mutex: Open makes a random key, and MemberOf and Close find the entry by
// hashing the key they are given. Sessions does not start libsodium itself; HashPassword and the
// Members constructor do.
constexpr std::size_t kKeyBytes = 32;

void StartSodium() {
    // sodium_init returns 1 when it has already run, so repeated calls are fine; only a negative
    // result is a failure.
    if (sodium_init() < 0) throw Error("libsodium cannot start");
}

// A session key is looked up by its hash: what the server holds would not
// open a session.
std::string KeyHash(std::string_view key) {
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(key.data()),
                       key.size(), nullptr, 0);
    // Built with its length, since the digest is binary and may hold zero bytes.
    return {reinterpret_cast<const char*>(hash), sizeof hash};
}

std::string RandomKey() {
    unsigned char bytes[kKeyBytes];
    randombytes_buf(bytes, sizeof bytes);
    // Two hex digits a byte and the ending zero: 65 characters for 32 bytes.
    char hex[kKeyBytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    sodium_memzero(bytes, sizeof bytes);
    return hex;
}

}  // namespace

bool IsMemberName(std::string_view name) {
    if (name.empty() || name.size() > 32) return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::optional<Member> MemberOf(std::string_view line) {
    const auto blank = line.find_first_of(" \t");
    if (blank == std::string_view::npos) return std::nullopt;
    const std::string_view name = line.substr(0, blank);
    const auto start = line.find_first_not_of(" \t", blank);
    if (start == std::string_view::npos) return std::nullopt;
    const std::string_view hash = line.substr(start);
    // crypto_pwhash_STRBYTES counts the ending zero, so the text must be shorter. A line starting
    // with a blank fails too, its name being empty.
    if (!IsMemberName(name) || !hash.starts_with("$argon2") ||
        hash.size() >= crypto_pwhash_STRBYTES ||
        hash.find_first_of(" \t") != std::string_view::npos) {
        return std::nullopt;
    }
    return Member{std::string(name), std::string(hash)};
}

std::string HashPassword(std::string_view password) {
    StartSodium();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        throw Error("not enough memory to hash the password");
    }
    return hash;
}

Members::Members(std::vector<Member> members) {
    StartSodium();
    // Of two entries with the same name, the later hash stays.
    for (Member& member : members) hashes_[member.name] = std::move(member.hash);
    if (!hashes_.empty()) unknownHash_ = HashPassword(RandomKey());
}

bool Members::Verify(std::string_view name, std::string_view password) const {
    const auto found = hashes_.find(name);
    const std::string& hash = found != hashes_.end() ? found->second : unknownHash_;
    // Empty when there are no members: everyone is refused without hashing.
    if (hash.empty()) return false;
    const bool right =
        crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
    // The name is looked at again only after the slow check, so both cases pay for it.
    return right && found != hashes_.end();
}

std::string Sessions::Open(const std::string& member, std::int64_t nowMs) {
    std::string key = RandomKey();
    const std::lock_guard lock(mutex_);
    // MemberOf drops only the expired session it is asked for; those never asked for again go
    // here.
    DropExpired(nowMs);
    open_[KeyHash(key)] = {member, nowMs + lifetimeMs_};
    return key;
}

std::optional<std::string> Sessions::MemberOf(std::string_view key, std::int64_t nowMs) {
    if (key.size() != kKeyBytes * 2) return std::nullopt;
    const std::lock_guard lock(mutex_);
    const auto found = open_.find(KeyHash(key));
    if (found == open_.end()) return std::nullopt;
    // Opened at 5000 with a lifetime of 1000, a session is good up to 5999 and gone at 6000. Use
    // does not extend it.
    if (found->second.expiresMs <= nowMs) {
        open_.erase(found);
        return std::nullopt;
    }
    return found->second.member;
}

void Sessions::Close(std::string_view key) {
    const std::lock_guard lock(mutex_);
    open_.erase(KeyHash(key));
}

void Sessions::DropExpired(std::int64_t nowMs) {
    std::erase_if(open_, [nowMs](const auto& entry) { return entry.second.expiresMs <= nowMs; });
}

std::string CookieValue(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const auto semicolon = header.find(';');
        std::string_view pair = header.substr(0, semicolon);
        // A pair of nothing but blanks gives npos, which min turns into the pair's whole length.
        pair.remove_prefix(std::min(pair.find_first_not_of(' '), pair.size()));
        // The '=' must follow at once, so looking for "sid" passes over "sid2=x".
        if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') {
            return std::string(pair.substr(name.size() + 1));
        }
        if (semicolon == std::string_view::npos) break;
        header.remove_prefix(semicolon + 1);
    }
    return {};
}

}  // namespace velkor::server
