# SPDX-License-Identifier: GPL-3.0-or-later
"""Headless Chromium for the dashboard's tests and benchmark, started as a
user's browser would be but with nothing reaching off the machine: no
background networking, no updates, no sync, a profile of its own. The
browser is the one on PATH (or CHROMIUM), its driver likewise (CHROMEDRIVER)."""

import os
import shutil

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait


def browser(folder, *extra_flags):
    options = webdriver.ChromeOptions()
    options.binary_location = (os.environ.get("CHROMIUM") or shutil.which("chromium")
                               or "/usr/bin/chromium")
    flags = ["--headless", "--disable-gpu", "--disable-quic", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--no-first-run",
             "--disable-dev-shm-usage", "--user-data-dir=" + os.path.join(folder, "profile"),
             *extra_flags]
    # Chromium will not start as root without it; a user's browser keeps its sandbox.
    if os.geteuid() == 0:
        flags.append("--no-sandbox")
    for flag in flags:
        options.add_argument(flag)
    driver = (os.environ.get("CHROMEDRIVER") or shutil.which("chromedriver")
              or "/usr/bin/chromedriver")
    return webdriver.Chrome(service=Service(driver), options=options)


def wait_for(driver, limit, script, what, *args):
    """The script's result once it is true, within `limit` seconds; else the
    test fails saying what the page never showed."""
    try:
        return WebDriverWait(driver, limit, poll_frequency=0.2).until(
            lambda d: d.execute_script(script, *args))
    except Exception as error:
        raise AssertionError("the page never showed " + what) from error
