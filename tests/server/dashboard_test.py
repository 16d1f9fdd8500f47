#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The dashboard in a real browser: velkor-server on a loopback port with the
sample pass loaded (moved to the last hour, its last frames heard by a second
station) and part of it as an earlier pass heard by a third, headless
Chromium driven through WebDriver. Waits for the page's scripts to fill it,
reads what it shows (the time ticks from the charts' own scales, who heard
which frame, the passes, the tooltip), zooms by dragging and pinching, takes the range in the address there and back,
sees a new frame appear without a reload, lays the page out on a phone and
takes screenshots at 1366, 1024 and 390 px.

Usage: dashboard_test.py VELKOR_SERVER VELKOR_DUMP SAMPLE_CAPTURE SCREENSHOT_DIR
"""
import csv
import io
import json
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

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

import browser as chromium  # beside this file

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


def wait_for(driver, script, what, *args):
    return chromium.wait_for(driver, LIMIT, script, what, *args)


# The plots once drawn for the range the address names: each plot's fields,
# its range and its number of points drawn.
PLOTS_SHOWN = """
    const plots = [...document.querySelectorAll('.plot')];
    const shown = document.querySelector('#picker').dataset.shown;
    if (!plots.length || shown !== location.search || plots.some(p => !p.uplot)) return null;
    return plots.map(p => ({fields: p.dataset.plot, from: Number(p.dataset.from), to: Number(p.dataset.to),
        points: p.uplot.data.slice(1).map(ys => ys.filter(v => v !== null && v !== undefined).length)}));"""


def plots_shown(driver, what):
    return wait_for(driver, PLOTS_SHOWN, what)


def check_page(driver, base, frames):
    driver.get(base + "/")
    cards = wait_for(driver, """
        const cards = [...document.querySelectorAll('#latest .card')];
        return cards.length && cards.every(c => c.querySelector('.value').textContent !== '')
            ? cards.map(c => [c.dataset.field, c.querySelector('.value').textContent,
                              c.querySelector('.range').textContent, c.dataset.state,
                              c.querySelector('.mark') && c.querySelector('.mark').textContent]) : null;""",
                     "the latest values")
    values = {field: rest for field, *rest in cards}
    assert values["obc_temp_c"][0].endswith(" °C"), values["obc_temp_c"]
    assert values["obc_temp_c"][1].startswith("day: "), values["obc_temp_c"]
    assert values["bus_voltage_v"][0].endswith(" V"), values["bus_voltage_v"]
    # Every judged card carries its state as a mark, not by colour alone.
    for field, (_, _, state, mark) in values.items():
        assert state in ("green", "yellow", "red"), (field, state)
        assert mark == {"green": "✓", "yellow": "▲", "red": "✖"}[state], (field, state, mark)

    plots = plots_shown(driver, "plots with points")
    assert [p["fields"] for p in plots][:2] == ["obc_temp_c", "battery_temp_c"], plots
    assert all(min(p["points"]) >= 10 for p in plots), plots

    # Sorted by last heard, with the frames of the last day.
    stations = wait_for(driver, """
        const rows = [...document.querySelectorAll('#stations tbody tr')];
        return rows.length === 3 ? rows.map(r => [r.cells[0].textContent, r.cells[2].textContent,
                                                  r.cells[3].textContent]) : null;""", "the stations")
    assert stations == [["DL9X", "12", "12"], ["OK1A", str(len(frames)), str(len(frames))],
                        ["OH2B", "6", "6"]], stations

    health = driver.execute_script("return document.querySelector('#health').textContent")
    assert "by DL9X" in health and "Last heard" in health, health

    # Who heard each of the latest frames: the last ones by both stations.
    heard = driver.execute_script("""return [...document.querySelectorAll('#frames tbody tr')].map(
        r => [r.cells[2].textContent, r.cells[1].textContent])""")
    by_hex = dict(heard)
    assert by_hex[frames[-1][1]] == "OK1A, DL9X", heard[:3]
    assert by_hex[frames[-20][1]] == "OK1A", heard[-3:]
    assert all(re.fullmatch("[0-9A-F]+", h) for h, _ in heard), heard[:2]

    # The server keeps an event log, and the page says how many of its
    # events fall in the plotted time; its alarms show in the banner.
    wait_for(driver, "return /^(No events|[0-9]+ events?) in the plotted time[.]$/"
             ".test(document.querySelector('#events-note').textContent)", "the event log")
    with urllib.request.urlopen(base + "/api/alarms") as answer:
        alarms = json.load(answer)["alarms"]
    wait_for(driver, "return document.querySelector('#alarms').hidden === %s"
             % ("true" if not alarms else "false"), "the alarms banner as the server has it")

    day = driver.execute_script("return document.querySelector('#day-note').textContent")
    last = datetime.fromtimestamp(frames[-1][0] / 1000 + 0.8, timezone.utc)
    assert day == "Extremes over the last 24 h of data, up to %s UTC." % last.strftime("%Y-%m-%d %H:%M"), day
    return values


# The ticks of a time axis as the chart placed them: seconds, the step found,
# and their labels.
TICKS = """
    const u = document.querySelector('.plot').uplot;
    const axis = u.axes[0];
    return axis._splits && axis._values ? {splits: axis._splits, step: axis._found[0], labels: axis._values,
        min: u.scales.x.min, max: u.scales.x.max} : null;"""

DAY = 86400


def check_round_ticks(driver, base, what, query, least_step, most_step):
    """Every tick falls on a round step of UTC and reads as one; the first and
    any that crosses midnight carry the date."""
    driver.get(base + "/" + query)
    plots_shown(driver, what + " plotted")
    ticks = driver.execute_script(TICKS)
    step, splits, labels = ticks["step"], ticks["splits"], ticks["labels"]
    assert least_step <= step <= most_step, (what, step)
    assert len(splits) >= 2, (what, ticks)
    previous_day = None
    for split, text in zip(splits, labels):
        when = datetime.fromtimestamp(split, timezone.utc)
        lines = text.split("\n")
        if step < 28 * DAY:
            assert split % min(step, DAY) == 0, (what, when, step)
        else:
            assert when.day == 1 and split % DAY == 0, (what, when)
        if step < 60:
            assert lines[0] == when.strftime("%H:%M:%S"), (what, when, text)
        elif step < DAY:
            assert lines[0] == when.strftime("%H:%M"), (what, when, text)
        elif step < 28 * DAY:
            assert lines[0] == when.strftime("%m-%d"), (what, when, text)
        else:
            assert lines[0] in (when.strftime("%Y-%m"), when.strftime("%Y")), (what, when, text)
        if step < DAY and (previous_day is None or when.date() != previous_day):
            assert lines[1:] == [when.strftime("%Y-%m-%d")], (what, when, text)
        previous_day = when.date()
    return ticks


def check_ticks(driver, base):
    cases = [  # (what, address, shortest and longest step in seconds)
        ("a minute", "?from=now-1m", 1, 15),
        ("the last pass", "", 60, 5 * 60),
        ("a day", "?from=now-24h", 3600, 6 * 3600),
        ("a week", "?from=now-7d", DAY, 2 * DAY),
        ("a year", "?from=now-1y", 28 * DAY, 365 * DAY),
    ]
    for what, query, least, most in cases:
        check_round_ticks(driver, base, what, query, least, most)


def check_address(driver, base, frames):
    """The plots and range the address names; changed, reloaded, gone back."""
    start = (frames[0][0] // 1000 - 60) * 1000
    end = (frames[-1][0] // 1000 + 60) * 1000
    iso = lambda ms: datetime.fromtimestamp(ms / 1000, timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    first = "?from=%s&to=%s&fields=battery_temp_c,obc_temp_c+bus_voltage_v" % (iso(start), iso(end))
    driver.get(base + "/" + first)
    plots = plots_shown(driver, "the plots the address names")
    assert [p["fields"] for p in plots] == ["battery_temp_c", "obc_temp_c,bus_voltage_v"], plots
    assert all((p["from"], p["to"]) == (start, end) for p in plots), plots
    assert len(plots[1]["points"]) == 2 and min(plots[1]["points"]) >= 10, plots
    # Two units on one plot: an axis each, the fields on their own unit's.
    axes = driver.execute_script("""const u = document.querySelectorAll('.plot')[1].uplot;
        return [u.axes.slice(1).map(a => [a.label, a.side]), u.series.slice(1).map(s => s.scale)];""")
    assert axes == [[["°C", 3], ["V", 1]], ["y", "y2"]], axes
    assert driver.execute_script("return [document.querySelector('#from').value, document.querySelector('#to').value]") \
        == [iso(start), iso(end)]

    # Another range from the picker: into the address, and kept by a reload.
    driver.execute_script("const q = document.querySelector('#quick'); q.value = 'now-6h';"
                          "q.dispatchEvent(new Event('change'))")
    wait_for(driver, "return location.search.startsWith('?from=now-6h&fields=')", "now-6h in the address")
    plots_shown(driver, "the plots over 6 h")
    driver.refresh()
    plots = plots_shown(driver, "the plots over 6 h after a reload")
    assert [p["fields"] for p in plots] == ["battery_temp_c", "obc_temp_c,bus_voltage_v"], plots
    assert plots[0]["to"] - plots[0]["from"] == 6 * 3600 * 1000, plots
    assert driver.execute_script("return document.querySelector('#quick').value") == "now-6h"

    # A step back by the range's width, then the browser's back button twice.
    six_hours = plots[0]
    driver.execute_script("document.querySelector('#step-back').click()")
    wait_for(driver, "return location.search.startsWith('?from=2')", "an absolute range after a step back")
    plots = plots_shown(driver, "the plots a step back")
    assert (plots[0]["from"], plots[0]["to"]) == (six_hours["from"] - 6 * 3600 * 1000, six_hours["from"]), plots
    driver.back()
    wait_for(driver, "return location.search.startsWith('?from=now-6h')", "now-6h again after going back")
    plots_shown(driver, "the 6 h plots after going back")
    driver.back()
    wait_for(driver, "return location.search === arguments[0]", "the first address after going back", first)
    plots = plots_shown(driver, "the first plots after going back")
    assert [(p["fields"], p["from"], p["to"]) for p in plots] == \
        [("battery_temp_c", start, end), ("obc_temp_c,bus_voltage_v", start, end)], plots


def check_cursor(driver, base):
    """Over a plot: the tooltip gives each value with its unit and the time
    to the second, the other plots' cursors follow; a drag zooms them all."""
    driver.get(base + "/?fields=obc_temp_c+battery_temp_c,bus_voltage_v")
    before = plots_shown(driver, "two plots")[0]
    over = driver.find_element(By.CSS_SELECTOR, ".plot .u-over")
    width = over.size["width"]
    ActionChains(driver).move_to_element_with_offset(over, -width // 4, 0).perform()
    tip = wait_for(driver, """const t = document.querySelector('.plot .tooltip');
        return t && !t.hidden ? t.textContent : null;""", "the tooltip")
    assert re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC\nOBC temperature: -?\d+\.\d °C\n"
                        r"Battery temperature: -?\d+\.\d °C", tip), tip
    cursors = driver.execute_script("return [...document.querySelectorAll('.plot')].map(p => p.uplot.cursor.left)")
    assert cursors[0] > 0 and abs(cursors[0] - cursors[1]) < 2, cursors

    ActionChains(driver).move_to_element_with_offset(over, -width // 4, 0).click_and_hold() \
        .move_by_offset(width // 2, 0).release().perform()
    wait_for(driver, "return location.search.startsWith('?from=2')", "the dragged range in the address")
    after = plots_shown(driver, "the plots zoomed by the drag")
    span = before["to"] - before["from"]
    assert all(abs((p["to"] - p["from"]) - span / 2) < span / 20 for p in after), (before, after)
    assert all(before["from"] < p["from"] < p["to"] < before["to"] for p in after), (before, after)


def check_passes(driver, base, earlier):
    """The pass view: each pass with its stations; choosing one plots it."""
    driver.get(base + "/")
    plots_shown(driver, "the last pass")
    rows = wait_for(driver, """
        const rows = [...document.querySelectorAll('#passes tbody tr')];
        return rows.length === 2 ? rows.map(r => [...r.cells].map(c => c.textContent)) : null;""", "two passes")
    assert rows[0][3] == "OK1A (36), DL9X (12)" or rows[0][3].startswith("OK1A ("), rows
    assert rows[1][2:] == [str(len(earlier)), "OH2B (%d)" % len(earlier)], rows
    driver.execute_script("document.querySelectorAll('#passes tbody tr')[1].querySelector('button').click()")
    wait_for(driver, "return location.search.startsWith('?from=2')", "the pass's range in the address")
    plots = plots_shown(driver, "the chosen pass")
    assert all((p["from"], p["to"]) == (earlier[0][0] - 30 * 1000, earlier[-1][0] + 30 * 1000) for p in plots), plots
    # Only that pass's values (the sample's first frames, not all of them telemetry).
    assert all(1 <= p["points"][0] <= len(earlier) for p in plots), plots


def check_phone(driver, base):
    """At 390x844 the satellite's state and the first plot are on the first
    screen, nothing but a table's own scroll box is wider than the screen."""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 390, "height": 844, "deviceScaleFactor": 1, "mobile": True})
    try:
        driver.get(base + "/")
        plots_shown(driver, "the plots on a phone")
        layout = driver.execute_script("""
            const box = (s) => document.querySelector(s).getBoundingClientRect();
            const width = document.documentElement.clientWidth;
            const wide = [...document.querySelectorAll('body *')].filter(e => !e.closest('.scroll'))
                .filter(e => e.getBoundingClientRect().right > width + 1).map(e => e.tagName + '.' + e.className);
            const tables = [...document.querySelectorAll('.scroll')].map(s => s.getBoundingClientRect().right <= width + 1);
            return {height: window.innerHeight, width, health: box('#health').bottom,
                    plot: box('.plot').bottom, wide, tables};""")
        assert layout["width"] == 390 and layout["height"] == 844, layout
        assert layout["health"] < layout["plot"] <= 844, layout
        assert not layout["wide"] and all(layout["tables"]), layout

        # Two fingers spread apart on the first plot: every plot shows the
        # middle half of the time, from the address.
        before = plots_shown(driver, "the plots before the pinch")[0]
        over = driver.execute_script("""const r = document.querySelector('.plot .u-over').getBoundingClientRect();
            return [r.left, r.top, r.width, r.height];""")
        left, top, width, height = over
        y, middle = top + height / 2, left + width / 2

        def touch(kind, spread):
            points = [] if kind == "touchEnd" else [
                {"x": middle - spread, "y": y, "id": 1}, {"x": middle + spread, "y": y, "id": 2}]
            driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})
        touch("touchStart", width / 8)
        touch("touchMove", width / 6)
        touch("touchMove", width / 4)
        touch("touchEnd", 0)
        wait_for(driver, "return location.search.startsWith('?from=2')", "the pinched range in the address")
        after = plots_shown(driver, "the plots after the pinch")
        span = before["to"] - before["from"]
        assert all(abs((p["to"] - p["from"]) - span / 2) < span / 50 for p in after), (before, after)
        assert abs((after[0]["from"] + after[0]["to"]) / 2 - (before["from"] + before["to"]) / 2) < span / 20, \
            (before, after)

        # One finger dragged right by a quarter of the plot: a quarter earlier.
        before, span = after[0], after[0]["to"] - after[0]["from"]
        address = driver.execute_script("return location.search")
        for kind, x in [("touchStart", middle), ("touchMove", middle + width / 8), ("touchMove", middle + width / 4)]:
            driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                                   {"type": kind, "touchPoints": [{"x": x, "y": y, "id": 1}]})
        driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
        wait_for(driver, "return location.search !== arguments[0]", "the dragged range in the address", address)
        after = plots_shown(driver, "the plots after the drag")
        assert all(abs(p["from"] - (before["from"] - span / 4)) < span / 50 and
                   abs((p["to"] - p["from"]) - span) < span / 50 for p in after), (before, after)
    finally:
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def screenshot(driver, width, height, path):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 600})
    try:
        driver.get(driver.current_url)
        plots_shown(driver, "the plots at %d px" % width)
        # Each chart drawn to its box's width.
        wait_for(driver, """return [...document.querySelectorAll('.plot')].every(
            p => Math.abs(p.uplot.width - p.querySelector('.area').clientWidth) < 2 ||
                 p.uplot.width === 200)""", "the charts at the window's width")
        overflow = driver.execute_script("""
            const width = document.documentElement.clientWidth;
            return [...document.querySelectorAll('body *')].filter(e => e.getBoundingClientRect().right > width + 1)
                .filter(e => !e.closest('.scroll')).map(e => e.tagName + '.' + e.className + ' ' +
                    Math.round(e.getBoundingClientRect().right) + '/' + width);""")
        assert not overflow, "wider than the window at %d px: %s" % (width, overflow[:5])
        driver.save_screenshot(path)
    finally:
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def main():
    server, dump, capture, shots = sys.argv[1:5]
    os.makedirs(shots, exist_ok=True)
    folder = tempfile.mkdtemp(prefix="velkor-dashboard-")
    process = driver = None
    try:
        process, base = start_server(server, folder)
        sample = sample_frames(dump, capture)
        # The pass as if heard in the last hour by one station, its last
        # frames by a second; the first frames three hours earlier by a third.
        shift = int(time.time() * 1000) - 15 * 60 * 1000 - sample[-1][0]
        frames = [(ms + shift, frame) for ms, frame in sample]
        earlier = [(ms - 3 * 3600 * 1000, frame) for ms, frame in frames[:6]]
        for ms, frame in earlier:
            submit(base, "OH2B", ms, frame)
        for ms, frame in frames:
            submit(base, "OK1A", ms, frame)
        for ms, frame in frames[-12:]:
            submit(base, "DL9X", ms + 800, frame)
        kept = len(frames) + len(earlier)

        driver = chromium.browser(folder)
        driver.set_window_size(1024, 900)
        check_page(driver, base, frames)
        check_ticks(driver, base)
        check_address(driver, base, frames)
        check_cursor(driver, base)
        check_passes(driver, base, earlier)
        check_phone(driver, base)

        # A frame submitted now appears without a reload.
        driver.get(base + "/")
        wait_for(driver, "return document.querySelector('#status').textContent.startsWith('%d frames kept')"
                 % kept, "the frames kept")
        last_ms, last_hex = frames[-1]
        # Another checksum byte: a frame of its own, with the same values.
        newer = last_hex[:-2] + ("00" if last_hex[-2:] != "00" else "01")
        submit(base, "OK1A", last_ms + 60 * 1000, newer)
        wait_for(driver, "return document.querySelector('#status').textContent.startsWith('%d frames kept')"
                 % (kept + 1), "the new frame without a reload")
        wait_for(driver, "return document.querySelector('#frames td.hex').textContent === '%s'" % newer,
                 "the new frame's hex at the top of the latest frames")

        for width, height in [(1366, 768), (1024, 768), (390, 844)]:
            screenshot(driver, width, height, os.path.join(shots, "dashboard-%d.png" % width))
        print("dashboard: filled, ticks, address, passes, phone, live; screenshots in " + shots)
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
