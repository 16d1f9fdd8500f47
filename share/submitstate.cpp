// SPDX-License-Identifier: GPL-3.0-or-later
#include "submitstate.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "durablefile.h"
#include "fnv1a.h"

namespace velkor {

namespace {

std::string HexText(std::uint64_t value, int digits) {
    // Sixteen hex digits are the most 64 bits need. 0x1f at 8 digits becomes "0000001f"; a longer
    // value is not cut, and the min keeps the subtraction from wrapping below zero.
    char text[17];
    const auto end = std::to_chars(text, text + sizeof text, value, 16).ptr;
    const std::string hex(text, end);
    return std::string(static_cast<std::size_t>(digits) - std::min<std::size_t>(hex.size(), digits),
                       '0') +
           hex;
}

// The host of a URL, kept to the characters a file name takes everywhere.
std::string HostOf(const std::string& url) {
    const auto start = url.find("://");
    std::string host;
    const std::size_t first = start == std::string::npos ? 0 : start + 3;
    const bool bracketed = first < url.size() && url[first] == '[';  // an IPv6 address
    for (std::size_t i = first; i < url.size(); ++i) {
        const char c = url[i];
        if (c == '/' || c == '?' || c == '#' || (c == ':' && !bracketed)) break;
        if (c == ']') {
            host += '_';
            break;
        }
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-';
        host += plain ? c : '_';
    }
    return host.empty() ? "server" : host;
}

std::optional<std::uint64_t> NumberIn(const std::map<std::string, std::string>& fields,
                                      const std::string& key, int base) {
    // A missing key, an empty value, stray characters and overflow all come out as nothing, which
    // LoadState takes as a damaged file.
    const auto found = fields.find(key);
    if (found == fields.end()) return std::nullopt;
    const std::string& text = found->second;
    std::uint64_t value = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || stop != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string StatePath(const std::string& capture, const std::string& url) {
    // The name is the only link from a URL to its progress. If it were made differently, LoadState
    // would find no file and sending would begin again at the first frame.
    return capture + "." + HostOf(url) + "-" + HexText(Fnv1a(TextBytes(url)) & 0xFFFFFFFF, 8) +
           ".sids";
}

std::optional<SubmitState> LoadState(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        if (errno == ENOENT) return std::nullopt;
        throw StateError(path + ": " + std::strerror(errno));
    }
    std::map<std::string, std::string> fields;
    std::string line;
    while (std::getline(in, line)) {
        // Split at the first blank, so the order of the lines does not matter. The server line
        // lands in the map too but is not looked at.
        const auto blank = line.find(' ');
        if (blank != std::string::npos) fields[line.substr(0, blank)] = line.substr(blank + 1);
    }
    const auto frames = NumberIn(fields, "frames", 10);
    const auto first = NumberIn(fields, "first", 16);
    const auto last = NumberIn(fields, "last", 16);
    if (!frames || !first || !last) throw StateError(path + ": not a submission state file");
    return SubmitState{*frames, *first, *last};
}

void SaveState(const std::string& path, const std::string& url, const SubmitState& state,
               Sync sync) {
    std::ostringstream text;
    text << "server " << url << '\n'
         << "frames " << state.frames << '\n'
         << "first " << HexText(state.firstHash, 16) << '\n'
         << "last " << HexText(state.lastHash, 16) << '\n';
    if (const std::string why = ReplaceFileDurably(path, text.str(), sync); !why.empty()) {
        throw StateError(path + ": " + why);
    }
}

StateLock::StateLock(const std::string& statePath) {
    const std::string path = statePath + ".lock";
    // The file stays behind when the lock goes: were it deleted, two programs could each lock a
    // different file of the same name. O_CLOEXEC keeps a started program from inheriting the
    // descriptor, and with it the lock.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) throw StateError(path + ": " + std::strerror(errno));
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    // Kept before close, which may change errno. The close is needed here because the destructor
    // does not run when the constructor throws.
    const int err = errno;
    ::close(fd_);
    if (err == EWOULDBLOCK) throw StateError(path + ": another program is submitting this capture");
    throw StateError(path + ": " + std::strerror(err));
}

StateLock::~StateLock() {
    ::close(fd_);
}

std::uint64_t FrameHash(const QueuedFrame& frame) {
    const std::int64_t millis = frame.rxMillis.value_or(-1);
    // The time's bytes in the machine's order, as the state files were written.
    const Bytes millisBytes(reinterpret_cast<const std::uint8_t*>(&millis), sizeof millis);
    // The frame's hash is carried into the second call, so one value covers both the bytes and the
    // time.
    return Fnv1a(millisBytes, Fnv1a(frame.frame));
}

bool StateMatches(const SubmitState& state, CaptureQueue& queue) {
    // With nothing handled the hashes mean nothing, and any capture fits.
    if (state.frames == 0) return true;
    if (state.frames > queue.Size()) return false;
    // Only the two ends are compared, so a capture that has grown since still fits. Each hash is
    // finished before the next At makes its frame invalid.
    return FrameHash(queue.At(0)) == state.firstHash &&
           FrameHash(queue.At(state.frames - 1)) == state.lastHash;
}

}  // namespace velkor
