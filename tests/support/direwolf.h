// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Debian's direwolf as the modem of a test: it decodes AFSK 1200 audio from
// its standard input and serves the frames as KISS on a loopback TCP port.
// The audio comes from direwolf's own gen_packets, made from packets in its
// monitor text form.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixtures.h"
#include "process.h"

namespace velkor::test {

inline bool HaveDirewolf() {
    return std::system("command -v direwolf >/dev/null && command -v gen_packets >/dev/null") == 0;
}

// "SRC>DEST:info", the bytes of the information field outside printable ASCII
// (and '<', which would open such a byte) written as <0xNN>.
inline std::string MonitorText(const std::string& source, const std::string& destination,
                               const ByteVector& info) {
    std::string text = source + ">" + destination + ":";
    for (std::uint8_t byte : info) {
        if (byte >= 0x20 && byte < 0x7F && byte != '<') {
            text += static_cast<char>(byte);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "<0x%02x>", byte);
            text += escaped;
        }
    }
    return text;
}

inline constexpr int kAudioRate = 48000;

// 16-bit mono samples at kAudioRate of the packets, one after the other with a
// quarter of a second of silence around each (made by gen_packets, one
// packet at a time, so that no line end joins a packet's information).
inline ByteVector PacketAudio(const std::vector<std::string>& packets, const TempDir& folder) {
    const ByteVector silence(kAudioRate / 4 * 2, 0);
    ByteVector audio = silence;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        const std::string text = folder.File("packet" + std::to_string(i) + ".txt");
        const std::string wav = folder.File("packet" + std::to_string(i) + ".wav");
        folder.Write("packet" + std::to_string(i) + ".txt",
                     ByteVector(packets[i].begin(), packets[i].end()));
        ChildProcess gen(
            {"/usr/bin/gen_packets", "-r", std::to_string(kAudioRate), "-o", wav, text});
        if (gen.Wait() != 0) throw std::runtime_error("gen_packets failed: " + gen.Err());
        const std::string samples = ReadFileText(wav);
        const std::size_t data = samples.find("data");
        if (data == std::string::npos) throw std::runtime_error("gen_packets wrote no audio");
        audio.insert(audio.end(), samples.begin() + static_cast<std::ptrdiff_t>(data + 8),
                     samples.end());
        audio.insert(audio.end(), silence.begin(), silence.end());
    }
    return audio;
}

// direwolf with KISS on 127.0.0.1:`port`, reading audio from a pipe; stopped
// by its process id when the test is over.
class Direwolf {
  public:
    Direwolf(const TempDir& folder, std::uint16_t port) : port_(port) {
        const std::string config = "ADEVICE stdin null\nARATE " + std::to_string(kAudioRate) +
                                   "\nCHANNEL 0\nMYCALL N0CALL\nMODEM 1200\nKISSPORT " +
                                   std::to_string(port) + "\nAGWPORT 0\n";
        const std::string path =
            folder.Write("direwolf.conf", ByteVector(config.begin(), config.end()));
        int audio[2];
        if (::pipe2(audio, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        process_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/direwolf", "-c", path, "-t", "0"}, audio[0]);
        ::close(audio[0]);
        audio_ = audio[1];
    }
    ~Direwolf() {
        CloseAudio();
        process_->Signal(SIGTERM);
        process_->Wait(std::chrono::seconds(5));
    }

    // Whether it serves KISS: false as soon as it says it cannot (the port
    // was taken since it was found free).
    bool WaitUntilReady() const {
        const std::string ready =
            "Ready to accept KISS TCP client application 0 on port " + std::to_string(port_) + " ";
        const auto said = [](const std::string& out, const std::string& what) {
            return out.find(what) != std::string::npos;
        };
        return process_->WaitFor([&](const std::string& out, const std::string&) {
            return said(out, ready) || said(out, "Bind failed");
        }) && said(process_->Out(), ready);
    }
    void Play(const ByteVector& samples) const {
        for (std::size_t at = 0; at < samples.size();) {
            const ssize_t put = ::write(audio_, samples.data() + at, samples.size() - at);
            if (put <= 0) throw std::runtime_error("direwolf stopped reading");
            at += static_cast<std::size_t>(put);
        }
    }
    void CloseAudio() {
        if (audio_ >= 0) ::close(audio_);
        audio_ = -1;
    }
    const ChildProcess& Process() const { return *process_; }

  private:
    std::uint16_t port_;
    std::unique_ptr<ChildProcess> process_;
    int audio_ = -1;
};

}  // namespace velkor::test
