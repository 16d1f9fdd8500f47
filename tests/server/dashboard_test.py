#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The dashboard in a real browser: velkor-server on a loopback port with the
sample pass loaded (moved to the last hour), headless Chromium driven through
WebDriver. Waits for the page's scripts to fill it, reads what it shows, sees
a new frame appear without a reload, and takes screenshots at 1024 and 390 px.

Usage: dashboard_test.py VELKOR_SERVER VELKOR_DUMP SAMPLE_CAPTURE SCREENSHOT_DIR
"""
import csv
import io
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request
from datetime import datetime, timezone

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

NORAD = "99999"
LIMIT = 60  # seconds any one wait may take


def sample_frames(dump, capture):
    """(reception time in ms, frame hex) of each satellite frame of the capture."""
    table = subprocess.run([dump, "--format=csv", capture], check=True, capture_output=True,
                           text=True, env={"LC_ALL": "C"}, timeout=LIMIT).stdout
    frames = []
    for row in csv.DictReader(io.StringIO(table)):
        when = datetime.strptime(row["rx_time_utc"], "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=timezone.utc)
        frames.append((int(when.timestamp() * 1000), row["frame_hex"]))
    return frames


def sids_time(ms):
    return datetime.fromtimestamp(ms / 1000, timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.") + \
        "%03dZ" % (ms % 1000)


def submit(base, source, ms, frame_hex):
    form = urllib.parse.urlencode({
        "noradID": NORAD, "source": source, "timestamp": sids_time(ms), "frame": frame_hex,
        "locator": "longLat", "longitude": "14.42E", "latitude": "50.08N"}).encode()
    with urllib.request.urlopen(base + "/api/telemetry/", form, timeout=LIMIT) as answer:
        assert answer.status == 201, answer.status


def start_server(server, folder):
    process = subprocess.Popen(
        [server, "--listen", "127.0.0.1:0", "--db", os.path.join(folder, "frames.db"),
         "--norad", NORAD], stdout=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    match = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
    if not match:
        process.kill()
        raise SystemExit("velkor-server did not start: " + line)
    return process, "http://127.0.0.1:%s" % match.group(1)


def browser(folder):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--no-first-run",
                 "--disable-dev-shm-usage", "--user-data-dir=" + os.path.join(folder, "profile")]:
        options.add_argument(flag)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def wait_for(driver, script, what):
    try:
        return WebDriverWait(driver, LIMIT, poll_frequency=0.2).until(
            lambda d: d.execute_script(script))
    except Exception as error:
        raise AssertionError("the page never showed " + what) from error


def check_page(driver, base, frames_posted):
    driver.get(base + "/")
    cards = wait_for(driver, """
        const cards = [...document.querySelectorAll('#latest .card')];
        return cards.length && cards.every(c => c.querySelector('.value').textContent !== '')
            ? cards.map(c => [c.dataset.field, c.querySelector('.value').textContent,
                              c.querySelector('.range').textContent]) : null;""",
                     "the latest values")
    values = {field: (value, extremes) for field, value, extremes in cards}
    assert values["obc_temp_c"][0].endswith(" °C"), values["obc_temp_c"]
    assert values["obc_temp_c"][1].startswith("day: "), values["obc_temp_c"]
    assert values["bus_voltage_v"][0].endswith(" V"), values["bus_voltage_v"]

    points = wait_for(driver, """
        const counts = [...document.querySelectorAll('.plot canvas')].map(
            c => Chart.getChart(c).data.datasets[0].data.filter(p => p.y !== null).length);
        return counts.length && counts.every(n => n > 0) ? counts : null;""", "plots with points")
    assert len(points) >= 2 and min(points) >= 10, points

    stations = wait_for(driver, """
        const rows = [...document.querySelectorAll('#stations tbody tr')];
        return rows.length ? rows.map(r => r.cells[0].textContent + ' ' + r.cells[1].textContent)
                           : null;""", "the stations")
    assert stations == ["DL9X 12", "OK1A %d" % frames_posted], stations

    hex_cells = driver.execute_script(
        "return [...document.querySelectorAll('#frames td.hex')].map(c => c.textContent)")
    assert hex_cells and all(re.fullmatch("[0-9A-F]+", h) for h in hex_cells), hex_cells[:2]
    return values


def screenshot(driver, width, path):
    driver.set_window_size(width, 900)
    time.sleep(0.5)  # the charts redraw to the new width
    height = driver.execute_script("return document.documentElement.scrollHeight")
    driver.set_window_size(width, min(height + 100, 4000))
    time.sleep(0.5)
    overflow = driver.execute_script("""
        const width = document.documentElement.clientWidth;
        return [...document.querySelectorAll('body *')].filter(e => e.getBoundingClientRect().right > width + 1)
            .filter(e => !e.closest('.scroll')).map(e => e.tagName + '.' + e.className + ' ' +
                Math.round(e.getBoundingClientRect().right) + '/' + width);""")
    assert not overflow, "wider than the window at %d px: %s" % (width, overflow[:5])
    driver.save_screenshot(path)


def main():
    server, dump, capture, shots = sys.argv[1:5]
    os.makedirs(shots, exist_ok=True)
    folder = tempfile.mkdtemp(prefix="velkor-dashboard-")
    process = driver = None
    try:
        process, base = start_server(server, folder)
        frames = sample_frames(dump, capture)
        # The pass as if heard in the last hour, by one station, part of it by a second.
        shift = int(time.time() * 1000) - 15 * 60 * 1000 - frames[-1][0]
        for ms, frame in frames:
            submit(base, "OK1A", ms + shift, frame)
        for ms, frame in frames[:12]:
            submit(base, "DL9X", ms + shift + 800, frame)

        driver = browser(folder)
        driver.set_window_size(1024, 900)
        check_page(driver, base, len(frames))

        # A frame submitted now appears without a reload.
        before = driver.execute_script("return document.querySelector('#status').textContent")
        assert before.startswith("%d frames kept" % len(frames)), before
        last_ms, last_hex = frames[-1]
        # Another checksum byte: a frame of its own, with the same values.
        newer = last_hex[:-2] + ("00" if last_hex[-2:] != "00" else "01")
        submit(base, "OK1A", last_ms + shift + 60 * 1000, newer)
        wait_for(driver, "return document.querySelector('#status').textContent.startsWith('%d frames kept')"
                 % (len(frames) + 1), "the new frame without a reload")
        wait_for(driver, "return document.querySelector('#frames td.hex').textContent === '%s'" % newer,
                 "the new frame's hex at the top of the latest frames")

        screenshot(driver, 1024, os.path.join(shots, "dashboard-1024.png"))
        screenshot(driver, 390, os.path.join(shots, "dashboard-390.png"))
        print("dashboard: filled, live, screenshots in " + shots)
    finally:
        if driver:
            driver.quit()
        if process:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=LIMIT)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
