#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the splash picture and the icons of velkor-decoder.

The splash: the satellite above a receiver's spectrum and waterfall of its
two-tone FSK signal near 437.400 MHz, with a title line. The pixel work
(sky, spectrum, waterfall) is done here and handed to ImageMagick as a PPM;
ImageMagick draws the satellite and the texts and writes a baseline JPEG.
Run from anywhere: ./assets/make-pictures.py
"""

import math
import os
import random
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT = 479, 496
TITLE_BOTTOM = 34
SKY_BOTTOM = 200
SPECTRUM = (222, 330)  # rows of the spectrum plot
WATERFALL = (346, 470)  # rows of the waterfall
PLOT_LEFT, PLOT_RIGHT = 40, 459
CENTRE_MHZ, SPAN_KHZ = 437.400, 30.0
TONE_KHZ = 4.8  # mark and space lie this far either side of the centre
FONT, FONT_BOLD = "Liberation-Sans", "Liberation-Sans-Bold"

rng = random.Random(437400)


def clamp(v):
    return max(0, min(255, int(v)))


def waterfall_colour(level):
    """0..1 -> dark blue, blue, cyan, yellow, red."""
    stops = [(0.0, (4, 8, 40)), (0.3, (10, 40, 160)), (0.55, (20, 190, 220)),
             (0.8, (250, 230, 40)), (1.0, (255, 60, 20))]
    for (a, ca), (b, cb) in zip(stops, stops[1:]):
        if level <= b:
            t = (level - a) / (b - a)
            return tuple(clamp(x + (y - x) * t) for x, y in zip(ca, cb))
    return stops[-1][1]


def khz_at(x):
    return (x - PLOT_LEFT) / (PLOT_RIGHT - PLOT_LEFT) * SPAN_KHZ - SPAN_KHZ / 2


def x_at(khz):
    return PLOT_LEFT + (khz + SPAN_KHZ / 2) / SPAN_KHZ * (PLOT_RIGHT - PLOT_LEFT)


def tone(khz, centre, width):
    return math.exp(-((khz - centre) / width) ** 2)


def signal_level(khz, row, drift):
    """Power of the received signal at one frequency on one waterfall row."""
    burst = (row // 9) % 4 != 3  # packets with short pauses between them
    level = 0.12 + 0.08 * rng.random()
    if burst:
        mark = tone(khz, -TONE_KHZ + drift, 0.9)
        space = tone(khz, TONE_KHZ + drift, 0.9)
        level += 0.85 * max(mark, space) + 0.15 * tone(khz, drift, 5.0)
    return min(level, 1.0)


def background():
    pixels = bytearray(WIDTH * HEIGHT * 3)

    def put(x, y, c):
        i = (y * WIDTH + x) * 3
        pixels[i:i + 3] = bytes(c)

    for y in range(HEIGHT):
        for x in range(WIDTH):
            if y < TITLE_BOTTOM:
                c = (16, 24, 48)
            elif y < SKY_BOTTOM:
                t = (y - TITLE_BOTTOM) / (SKY_BOTTOM - TITLE_BOTTOM)
                c = (clamp(6 + 14 * t), clamp(10 + 30 * t), clamp(30 + 60 * t))
            else:
                c = (28, 30, 34)  # the receiver's panel
            put(x, y, c)
    for _ in range(160):  # stars
        x, y = rng.randrange(WIDTH), rng.randrange(TITLE_BOTTOM + 2, SKY_BOTTOM - 2)
        b = rng.randrange(120, 255)
        put(x, y, (b, b, clamp(b + 20)))
    # Spectrum: black plot, trace filled below.
    top, bottom = SPECTRUM
    trace = []
    for x in range(PLOT_LEFT, PLOT_RIGHT + 1):
        k = khz_at(x)
        level = 0.1 + 0.06 * rng.random() + 0.75 * max(tone(k, -TONE_KHZ, 0.8),
                                                      tone(k, TONE_KHZ, 0.8))
        level += 0.1 * tone(k, 0, 6)
        trace.append(bottom - int(level * (bottom - top - 8)))
    for x in range(PLOT_LEFT, PLOT_RIGHT + 1):
        for y in range(top, bottom + 1):
            grid = (x - PLOT_LEFT) % 70 == 0 or (y - top) % 27 == 0
            c = (30, 60, 30) if grid else (0, 0, 0)
            if y >= trace[x - PLOT_LEFT]:
                c = (20, 120, 40) if not grid else (40, 140, 60)
            if abs(y - trace[x - PLOT_LEFT]) < 1:
                c = (120, 255, 120)
            put(x, y, c)
    # Waterfall: newest row at the top, a slow Doppler drift.
    top, bottom = WATERFALL
    for y in range(top, bottom + 1):
        drift = 1.6 * (y - top) / (bottom - top) - 0.8
        for x in range(PLOT_LEFT, PLOT_RIGHT + 1):
            put(x, y, waterfall_colour(signal_level(khz_at(x), y - top, drift)))
    return b"P6 %d %d 255\n" % (WIDTH, HEIGHT) + bytes(pixels)


def satellite(cx, cy, s):
    """ImageMagick draw commands for a small cube satellite with solar wings."""
    def box(x0, y0, x1, y1):
        return "rectangle %g,%g %g,%g" % (cx + x0 * s, cy + y0 * s, cx + x1 * s, cy + y1 * s)

    def line(x0, y0, x1, y1):
        return "line %g,%g %g,%g" % (cx + x0 * s, cy + y0 * s, cx + x1 * s, cy + y1 * s)

    cmds = ["stroke #c0c8d0", "stroke-width %g" % max(1, s / 12)]
    cmds += [line(-8, 20, -20, 46), line(8, 20, 20, 46), line(0, -20, 0, -44)]  # antennas
    cmds += ["fill #1d3f8f", "stroke #8fa8d8", box(-78, -12, -26, 12), box(26, -12, 78, 12)]
    cmds += ["stroke #5f78b8"]
    for i in (-65, -52, -39, 39, 52, 65):  # solar cells
        cmds.append(line(i, -12, i, 12))
    cmds += [line(-78, 0, -26, 0), line(26, 0, 78, 0)]
    cmds += ["stroke #c0c8d0", line(-26, 0, -20, 0), line(20, 0, 26, 0)]
    cmds += ["fill #d8a830", "stroke #6a5010", box(-20, -20, 20, 20)]  # gold foil body
    cmds += ["fill #f0d060", "stroke none", box(-16, -16, -4, -4)]
    return cmds


def text(x, y, size, colour, words, font=FONT):
    return ["font " + font, "font-size %d" % size, "fill " + colour, "stroke none",
            "text %d,%d '%s'" % (x, y, words)]


def overlay():
    cmds = text(12, 23, 16, "white", "VELKOR  -  437.400 MHz  FSK AX.25 telemetry", FONT_BOLD)
    cmds += text(398, 23, 14, "#f0d060", "KELDON", FONT_BOLD)
    cmds += satellite(240, 112, 1.25)
    cmds += text(12, 215, 11, "#c8c8c8", "RX  437.400 MHz   FSK  AX.25   spectrum")
    for khz in (-10, -5, 0, 5, 10):
        cmds += text(int(x_at(khz)) - 16, 342, 10, "#a0a0a0",
                     "%.3f" % (CENTRE_MHZ + khz / 1000))
    cmds += text(12, 487, 11, "#c8c8c8", "waterfall   mark / space tones  %.1f kHz apart"
                 % (2 * TONE_KHZ))
    cmds += ["stroke #606060", "fill none",
             "rectangle %d,%d %d,%d" % (PLOT_LEFT - 1, SPECTRUM[0] - 1, PLOT_RIGHT + 1,
                                        SPECTRUM[1] + 1),
             "rectangle %d,%d %d,%d" % (PLOT_LEFT - 1, WATERFALL[0] - 1, PLOT_RIGHT + 1,
                                        WATERFALL[1] + 1)]
    return " ".join(cmds)


def convert(*args):
    subprocess.run(["convert", *args], check=True)


def main():
    with tempfile.TemporaryDirectory() as work:
        ppm = os.path.join(work, "background.ppm")
        with open(ppm, "wb") as out:
            out.write(background())
        # Baseline (not progressive), 4:2:0, no metadata: about 50 KB.
        convert(ppm, "-draw", overlay(), "-strip", "-interlace", "none",
                "-sampling-factor", "2x2", "-quality", "90",
                os.path.join(HERE, "splash.jpg"))
        icon = os.path.join(work, "icon.png")
        convert("-size", "128x128", "xc:none", "-draw", " ".join(satellite(64, 60, 0.78)),
                "-resize", "32x32", icon)
        convert(icon, "PNG32:" + os.path.join(HERE, "window-icon.png"))
        convert(icon, "-background", "#c0c0c0", "-flatten", "-colors", "16",
                "PNG8:" + os.path.join(HERE, "program-icon.png"))


if __name__ == "__main__":
    main()
