#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes tests/cli/fixtures/gr-satellites-pass.kiss: the bytes gr-satellites'
# KISS server sends for a short pass of the satellite, as velkor-dump
# --listen receives them. gr-satellites puts its own time-stamp frame
# (command 09, eight bytes of milliseconds, escaped) before every frame.
#
# The tests serve this stream rather than run gr-satellites itself: GNU Radio
# is some ninety Debian packages (about three minutes to install here) and
# each run spends ten seconds or more starting up, for bytes that do not
# change. Run it again (Debian: apt-get install gr-satellites gnuradio
# direwolf) when the stream should change.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
out="$here/tests/cli/fixtures/gr-satellites-pass.kiss"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
port=${PORT:-52001}

# The satellite as gr-satellites knows it: 1200 baud AFSK, AX.25 frames.
cat > "$work/velkor.yml" <<'YAML'
name: VELKOR
norad: 99999
data:
  &tlm Telemetry:
    unknown
transmitters:
  1k2 AFSK downlink:
    frequency: 435.0e+6
    modulation: AFSK
    baudrate: 1200
    af_carrier: 1700
    deviation: 500
    framing: AX.25
    data:
    - *tlm
YAML

# Three beacons (frame numbers and times holding C0 and DB, escaped on the
# wire) and a frame of another station, as gen_packets' monitor text, then
# the audio of them all after two seconds of silence, for the client to
# connect before the first frame.
python3 - "$work" <<'PY'
import struct, subprocess, sys, wave
work = sys.argv[1]
def monitor(source, info):
    text = source + ">CQ:"
    for b in info:
        text += chr(b) if 0x20 <= b < 0x7F and b != ord('<') else "<0x%02x>" % b
    return text
packets = []
for n in range(3):
    words = [238 + n, 166, 0xFF38, 0, 1000, 0xFF9C, 150, 0xFFFF, 300, 40000, 10000, 7, n]
    info = b"VELKOR" + struct.pack("<HBBI", 0xC0DB + n, 1, 0, 0x66D84BC1 + 30 * n)
    info += struct.pack("<13H", *words) + bytes([0xA5])
    packets.append(monitor("SPRKD1", info))
    if n == 1:
        packets.append(monitor("PA3XYZ", b">test \xc0\xdb\r"))
rate = 48000
audio = b"\0\0" * rate * 2
for i, text in enumerate(packets):
    with open(f"{work}/p{i}.txt", "w") as f:
        f.write(text)  # no line end: it would join the information
    subprocess.run(["gen_packets", "-r", str(rate), "-o", f"{work}/p{i}.wav", f"{work}/p{i}.txt"],
                   check=True, stdout=subprocess.DEVNULL)
    with wave.open(f"{work}/p{i}.wav") as w:
        audio += w.readframes(w.getnframes()) + b"\0\0" * (rate // 4)
with wave.open(f"{work}/pass.wav", "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
    w.writeframes(audio + b"\0\0" * rate)
PY

gr_satellites "$work/velkor.yml" --wavfile "$work/pass.wav" --samp_rate 48000 --throttle \
    --kiss_server "$port" --kiss_server_address 127.0.0.1 > "$work/gr_satellites.log" 2>&1 &
modem=$!
python3 - "$port" "$out" <<'PY'
import socket, sys, time
port, out = int(sys.argv[1]), sys.argv[2]
deadline = time.time() + 60
while True:
    try:
        s = socket.create_connection(("127.0.0.1", port))
        break
    except OSError:
        if time.time() > deadline:
            sys.exit("gr_satellites' KISS server did not come up")
        time.sleep(0.1)
data = b""
s.settimeout(4)
try:
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
except socket.timeout:
    pass  # the pass is over: nothing more for four seconds
open(out, "wb").write(data)
print(f"{out}: {len(data)} bytes")
PY
kill "$modem" 2>/dev/null || true
wait "$modem" 2>/dev/null || true
