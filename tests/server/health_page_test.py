#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The dashboard's health view in a real browser, against the answers of the
alarm, event and sign-in API: the page's own files served on a loopback port
by a small stand-in for velkor-server that answers exactly those requests, a
battery out of its red limit and the OBC in its yellow one. Reads the cards'
states and marks, the state line, the limit band behind the plot, the event
log, and signs in to acknowledge and shelve the alarm (no buttons before); and
everything over a year of points drawn as a lowest-highest band; a server
that stops answering.

Usage: health_page_test.py WEB_FOLDER UPLOT_FOLDER [SCREENSHOT_DIR]
"""
import json
import os
import shutil
import sys
import tempfile
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from selenium.webdriver.common.by import By

import browser as chromium  # beside this file

LIMIT = 60  # seconds any one wait may take
HEARD = 1725408560000  # 2024-09-04T00:09:20Z
MEMBER, PASSWORD, SESSION = "ANNA", "correct horse", "s3ss10n"
FIELDS = [  # name, unit, value, state, limits
    ("battery_temp_c", "°C", -12.0, "red", [-10, 0, 40, 50]),
    ("obc_temp_c", "°C", 62.5, "yellow", [-20, -10, 60, 70]),
    ("bus_voltage_v", "V", 8.2, "green", [6.5, 7, 8.4, 8.6]),
]
LABELS = {"battery_temp_c": "Battery temperature", "obc_temp_c": "OBC temperature",
          "bus_voltage_v": "Bus voltage"}
EVENTS = [
    {"rx_time_utc": "2024-09-04T00:01:00Z", "frame": 3, "event": "limit", "field": "obc_temp_c",
     "value": 62.5, "previous": 59.0, "state": "yellow", "previous_state": "green",
     "text": "obc_temp_c yellow: 62.5 above 60 (was green)"},
    {"rx_time_utc": "2024-09-04T00:05:00Z", "frame": 20, "event": "limit", "field": "battery_temp_c",
     "value": -12.0, "previous": -4.7, "state": "red", "previous_state": "yellow",
     "text": "battery_temp_c red: -12.0 below -10 (was yellow)"},
]


def latest():
    return {"now": HEARD + 60000, "frames": 40, "last_heard": HEARD, "last_station": "OK1A",
            "fields": [{"name": n, "label": LABELS[n], "unit": u, "decimals": 1, "value": v, "time": HEARD,
                        "state": s, "limits": l, "min": v, "max": v} for n, u, v, s, l in FIELDS],
            "recent": [{"time": HEARD, "receptions": 1, "stations": ["OK1A"], "hex": "A0B1"}]}


def year_of_points(name):
    """Everything: 8,000 points over a year, as the server reduces them, with
    no frame at all in its third month."""
    start, step = HEARD - 365 * 86400000, 365 * 86400000 // 8000
    points = [[start + i * step, 8 + (i % 7) * 0.05] for i in range(8000) if not 2000 <= i < 2700]
    return {"field": name, "unit": "V", "points": points}


class Api:
    """The alarm's state as the server keeps it, and who may change it."""

    def __init__(self):
        self.lock = threading.Lock()
        self.alarm = {"field": "battery_temp_c", "level": "red", "state": "raised", "value": -12.0,
                      "worst_value": -12.0, "time": HEARD - 240000, "frame_time": HEARD,
                      "acknowledged_by": None, "acknowledged_at": None, "shelved_until": None}
        self.refused = []  # (path, status) of the changes refused
        self.down = False  # /api/latest answers 503, as a server that cannot read its store


def handler(web, uplot, api):
    files = {"/": (os.path.join(web, "index.html"), "text/html"),
             "/dashboard.js": (os.path.join(web, "dashboard.js"), "text/javascript"),
             "/dashboard.css": (os.path.join(web, "dashboard.css"), "text/css"),
             "/uplot.min.js": (os.path.join(uplot, "uPlot.iife.min.js"), "text/javascript"),
             "/uplot.min.css": (os.path.join(uplot, "uPlot.min.css"), "text/css")}

    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def answer(self, status, body=b"", kind="application/json", headers=()):
            self.send_response(status)
            self.send_header("Content-Type", kind + "; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            for name, value in headers:
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(body)

        def json(self, value):
            self.answer(200, json.dumps(value).encode())

        def member(self):
            return MEMBER if ("session=" + SESSION) in (self.headers.get("Cookie") or "") else None

        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            query = urllib.parse.parse_qs(url.query)
            if url.path in files:
                path, kind = files[url.path]
                with open(path, "rb") as f:
                    # The pass gap the server writes into the script.
                    body = f.read().replace(b"@PASS_GAP_SECONDS@", b"600")
                    return self.answer(200, body, kind)
            if url.path == "/api/latest":
                if api.down:
                    return self.answer(503, b"the frames cannot be read now\n", "text/plain")
                return self.json(latest())
            if url.path == "/api/series" and "from" not in query:
                return self.json(year_of_points(query["field"][0]))
            if url.path == "/api/series":
                name = query["field"][0]
                value = next(v for n, _, v, _, _ in FIELDS if n == name)
                points = [[HEARD - 540000 + i * 20000, value + (27 - i) * 0.5] for i in range(28)]
                unit = next(u for n, u, _, _, _ in FIELDS if n == name)
                return self.json({"field": name, "unit": unit, "points": points})
            if url.path == "/api/passes":
                return self.json([])
            if url.path == "/api/stations":
                return self.json({"total": 0, "stations": [], "next": None})
            if url.path == "/api/session":
                return self.json({"member": self.member()})
            if url.path == "/api/alarms":
                with api.lock:
                    return self.json({"member": self.member(), "alarms": [dict(api.alarm)]})
            if url.path == "/api/events":
                lines = "".join(json.dumps(e) + "\n" for e in EVENTS)
                return self.answer(200, lines.encode(), "application/x-ndjson")
            self.answer(404, b"not found\n", "text/plain")

        def do_POST(self):
            url = urllib.parse.urlsplit(self.path)
            length = int(self.headers.get("Content-Length") or 0)
            form = urllib.parse.parse_qs(self.rfile.read(length).decode())
            if url.path == "/api/login":
                if form.get("name") == [MEMBER] and form.get("password") == [PASSWORD]:
                    return self.answer(204, headers=[("Set-Cookie", "session=%s; HttpOnly; SameSite=Strict; Path=/" % SESSION)])
                return self.answer(401, b"wrong name or password\n", "text/plain")
            if url.path == "/api/logout":
                return self.answer(204, headers=[("Set-Cookie", "session=; Max-Age=0; Path=/")])
            prefix = "/api/alarms/battery_temp_c/"
            if not url.path.startswith("/api/alarms/"):
                return self.answer(404, b"not found\n", "text/plain")
            origin = "http://%s:%d" % self.server.server_address[:2]
            status = 403 if self.headers.get("Origin") != origin else 401 if not self.member() else \
                404 if not url.path.startswith(prefix) else 0
            if status:
                api.refused.append((url.path, status))
                return self.answer(status, b"refused\n", "text/plain")
            with api.lock:
                if url.path == prefix + "acknowledge":
                    api.alarm.update(state="acknowledged", acknowledged_by=self.member(),
                                     acknowledged_at=HEARD + 70000)
                elif url.path == prefix + "shelve":
                    minutes = int(urllib.parse.parse_qs(url.query)["minutes"][0])
                    api.alarm.update(state="shelved", shelved_until=HEARD + 70000 + minutes * 60000)
                else:
                    return self.answer(404, b"not found\n", "text/plain")
                return self.json(dict(api.alarm))

    return Handler


def wait_for(driver, script, what, *args):
    return chromium.wait_for(driver, LIMIT, script, what, *args)


ALARM = """const a = document.querySelector('#alarms .alarm');
    return a && !document.querySelector('#alarms').hidden ? {state: a.dataset.state,
        text: a.querySelector('.text').textContent,
        buttons: [...a.querySelectorAll('button')].map(b => b.textContent)} : null;"""


def check_states(driver):
    cards = wait_for(driver, """const cards = [...document.querySelectorAll('#latest .card')];
        return cards.length === 3 ? cards.map(c => [c.dataset.field, c.className, c.querySelector('.mark').textContent,
            c.querySelector('.mark').getAttribute('aria-label')]) : null;""", "the cards")
    assert cards == [["battery_temp_c", "card state-red", "✖", "red"],
                     ["obc_temp_c", "card state-yellow", "▲", "yellow"],
                     ["bus_voltage_v", "card state-green", "✓", "within limits"]], cards
    health = driver.execute_script("const h = document.querySelector('#health'); return [h.className, h.textContent]")
    assert health[0] == "health state-red", health
    assert "✖ Battery temperature red, ▲ OBC temperature yellow" in health[1], health
    assert "by OK1A" in health[1], health


def check_limit_band(driver):
    """Behind the battery's line, red below -10 and yellow from -10 to 0."""
    colours = wait_for(driver, """
        const plot = document.querySelector('.plot[data-plot=battery_temp_c]');
        const u = plot && plot.uplot;
        if (!u || !u.data[0].length) return null;
        const ctx = u.ctx, x = u.bbox.left + 3;
        const at = (v) => [...ctx.getImageData(x, Math.round(u.valToPos(v, 'y', true)), 1, 1).data];
        return {red: at(-11.5), yellow: at(-5), clear: at(1)};""", "the battery's plot")
    red, yellow, clear = colours["red"], colours["yellow"], colours["clear"]
    assert red[0] > red[1] + 20 and red[0] > red[2] + 20, colours
    assert yellow[0] > yellow[2] + 20 and yellow[1] > yellow[2] + 20, colours
    assert clear[:3] == [0, 0, 0] or min(clear[:3]) > 240 or clear[3] == 0, colours


def check_events(driver):
    rows = wait_for(driver, """const rows = [...document.querySelectorAll('#events tbody tr')];
        return rows.length === 2 ? rows.map(r => [r.className, r.cells[0].textContent, r.cells[2].textContent]) : null;""",
                    "the event log")
    assert rows == [["event-limit state-red", "2024-09-04 00:05:00", EVENTS[1]["text"]],
                    ["event-limit state-yellow", "2024-09-04 00:01:00", EVENTS[0]["text"]]], rows


def check_alarm_and_sign_in(driver, api, shots):
    alarm = wait_for(driver, ALARM, "the alarm banner")
    assert alarm["state"] == "raised" and alarm["buttons"] == [], alarm
    assert alarm["text"].startswith("✖ Battery temperature red: -12.0 °C (worst -12.0 °C), raised 2024-09-04 00:05:20"), alarm
    # Signing in: a wrong password is told, the right one shows the member.
    driver.find_element(By.ID, "sign-in-open").click()
    form = driver.find_element(By.ID, "sign-in")
    form.find_element(By.NAME, "name").send_keys(MEMBER)
    form.find_element(By.NAME, "password").send_keys("wrong")
    form.find_element(By.CSS_SELECTOR, "button[type=submit]").click()
    wait_for(driver, "return document.querySelector('#sign-in-note').textContent === 'Wrong name or password.'",
             "the refused sign-in")
    assert form.find_element(By.NAME, "password").get_attribute("value") == ""
    form.find_element(By.NAME, "password").send_keys(PASSWORD)
    form.find_element(By.CSS_SELECTOR, "button[type=submit]").click()
    wait_for(driver, "return document.querySelector('#member-name').textContent === 'Signed in as ANNA'", "the member")
    assert driver.execute_script("return document.cookie") == "", "the session cookie is HttpOnly"
    assert not form.is_displayed() and driver.find_element(By.ID, "sign-out").is_displayed()
    alarm = wait_for(driver, ALARM + "", "the alarm's buttons")
    assert alarm["buttons"] == ["Acknowledge", "Shelve 1 h"], alarm
    if shots:
        for width, height in [(1024, 768), (390, 844)]:
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 600})
            wait_for(driver, "return window.innerWidth === arguments[0]", "the width", width)
            driver.save_screenshot(os.path.join(shots, "health-%d.png" % width))
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    driver.execute_script("document.querySelector('#alarms .alarm button').click()")
    alarm = wait_for(driver, "const a = (() => {" + ALARM + "})(); return a && a.state === 'acknowledged' ? a : null;",
                     "the acknowledged alarm")
    assert "acknowledged by ANNA 2024-09-04 00:10 UTC" in alarm["text"] and alarm["buttons"] == ["Shelve 1 h"], alarm
    driver.execute_script("document.querySelector('#alarms .alarm button').click()")
    alarm = wait_for(driver, "const a = (() => {" + ALARM + "})(); return a && a.state === 'shelved' ? a : null;",
                     "the shelved alarm")
    assert "shelved until 2024-09-04 01:10 UTC" in alarm["text"] and alarm["buttons"] == [], alarm
    assert api.refused == [], api.refused

    # Signed out, the buttons go.
    driver.find_element(By.ID, "sign-out").click()
    wait_for(driver, "return document.querySelector('#member-name').textContent === ''", "the sign-out")
    assert driver.find_element(By.ID, "sign-in-open").is_displayed()
    wait_for(driver, "const a = document.querySelector('#alarms .alarm'); return a && !a.querySelector('button');",
             "the alarm without buttons once signed out")


def check_band(driver, base):
    """Everything over more points than the plot has columns: each column's
    lowest and highest as a band, and a gap where nothing was heard."""
    driver.get(base + "/?from=all&fields=bus_voltage_v")
    band = wait_for(driver, """const p = document.querySelector('.plot[data-plot=bus_voltage_v]');
        const u = p && p.uplot;
        if (!u || p.dataset.banded !== 'true' || !u.data[0].length) return null;
        const [xs, high, low] = u.data;
        return {series: u.series.length, bands: u.bands.length, columns: xs.length,
            ordered: high.every((h, i) => (h === null) === (low[i] === null) && (h === null || h >= low[i])),
            spread: high.filter((h, i) => h !== null && h - low[i] > 0.2).length,
            gaps: high.filter(h => h === null).length};""", "the band over everything")
    assert band["series"] == 3 and band["bands"] == 1, band
    assert band["ordered"] and band["spread"] > band["columns"] / 2, band
    # The empty stretch is 700 / 8000 of the year: as many columns empty.
    assert abs(band["gaps"] - band["columns"] * 700 / 8000) <= 2, band


def check_offline(driver, api):
    """A server that stops answering is said in a banner; the ages count on."""
    api.down = True
    banner = wait_for(driver, """const b = document.querySelector('#offline');
        return b.hidden ? null : b.textContent;""", "the banner of a server not answering")
    assert banner.startswith("The server has not answered since ") and "503" in banner, banner
    age = driver.execute_script("return document.querySelector('#health strong').textContent")
    wait_for(driver, "return document.querySelector('#health strong').textContent !== arguments[0]",
             "the age counting on", age)
    api.down = False
    wait_for(driver, "return document.querySelector('#offline').hidden", "the banner gone once answered")


def main():
    web, uplot = sys.argv[1:3]
    shots = sys.argv[3] if len(sys.argv) > 3 else None
    if shots:
        os.makedirs(shots, exist_ok=True)
    folder = tempfile.mkdtemp(prefix="velkor-health-page-")
    api = Api()
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler(web, uplot, api))
    serving = threading.Thread(target=server.serve_forever, daemon=True)
    serving.start()
    driver = None
    try:
        base = "http://127.0.0.1:%d" % server.server_address[1]
        driver = chromium.browser(folder)
        driver.set_window_size(1024, 900)
        driver.get(base + "/?from=2024-09-03T23:59:00Z&to=2024-09-04T00:10:00Z&fields=battery_temp_c,obc_temp_c")
        check_states(driver)
        check_limit_band(driver)
        check_events(driver)
        check_alarm_and_sign_in(driver, api, shots)
        check_band(driver, base)
        check_offline(driver, api)
        print("health page: states, limit band, events, alarm acknowledged and shelved, band, offline")
    finally:
        if driver:
            driver.quit()
        server.shutdown()
        server.server_close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
