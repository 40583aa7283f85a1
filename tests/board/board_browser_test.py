#!/usr/bin/python3
"""The board's page in headless Chromium (Selenium) under its own strict
Content-Security-Policy: its one script shows the dates in the reader's time
zone (Tokyo here, nine hours after UTC), and a replay file dropped on the page
goes into the form, which sends it and answers with its rank.

  board_browser_test.py BOARD REPLAY_DIR"""
import base64
import calendar
import glob
import json
import os
import re
import shutil
import sys
import tempfile
import time
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from player.board import Board, check, failures, report  # noqa: E402

BOARD, REPLAYS = sys.argv[1], sys.argv[2]
# Bounds for a loaded 2-core machine (the board is a sanitizer build here).
WAIT_SECONDS = 120

def main():
    files = sorted(glob.glob(os.path.join(REPLAYS, "*.kolorep")))
    if len(files) < 2:
        raise SystemExit("need 2 replays in %s, found %d" % (REPLAYS, len(files)))
    folder = tempfile.mkdtemp(prefix="kolo-board-browser-")
    board = Board(BOARD, ["--data", os.path.join(folder, "data"), "--verifiers", "1", "--max-cpu-seconds", "120"])
    url = board.url
    driver = None
    try:
        # One game on the board first, through the API.
        first = open(files[0], "rb").read()
        request = urllib.request.Request(url + "api/scores?name=Ann", data=first, method="POST")
        answer = json.loads(urllib.request.urlopen(request, timeout=WAIT_SECONDS).read())
        check(answer.get("accepted") is True, "a game is on the board: %s" % answer)

        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ["--headless=new", "--no-sandbox", "--user-data-dir=" + os.path.join(folder, "profile"),
                     "--lang=en-US", "--no-first-run"]:
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        env = dict(os.environ, TZ="Asia/Tokyo", LANG="en_US.UTF-8")
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver", env=env), options=options)
        driver.set_page_load_timeout(WAIT_SECONDS)
        driver.set_script_timeout(30)
        run_cases(driver, url, files)
        errors = [e["message"] for e in driver.get_log("browser") if e["level"] == "SEVERE"]
        check(not errors, "the page ran without errors (the policy refused nothing): %s" % errors)
    finally:
        if driver:
            driver.quit()
        board.stop()
        shutil.rmtree(folder, ignore_errors=True)
    report()


def wait_for(driver, what, condition):
    try:
        return WebDriverWait(driver, WAIT_SECONDS).until(lambda d: condition(d))
    except TimeoutException:
        failures.append(what)
        print("FAIL %s (gave up after %d s on %s)" % (what, WAIT_SECONDS, driver.current_url), flush=True)
        return None


def run_cases(driver, url, files):
    driver.get(url)
    stamp = driver.find_element(By.CSS_SELECTOR, "time").get_attribute("datetime")
    utc = time.strptime(stamp, "%Y-%m-%dT%H:%M:%SZ")
    tokyo = time.gmtime(calendar.timegm(utc) + 9 * 3600)
    shown = wait_for(driver, "the date is rewritten into local time",
                     lambda d: (lambda t: t if "UTC" not in t else None)(d.find_element(By.CSS_SELECTOR, "time").text))
    if shown:
        hour = "%d:%02d" % ((tokyo.tm_hour + 11) % 12 + 1, tokyo.tm_min)
        check(hour in shown and str(tokyo.tm_mday) in shown,
              "the date %s UTC is shown in Tokyo's time: %r (want %s on day %d)" % (stamp, shown, hour, tokyo.tm_mday))
    check(driver.find_element(By.ID, "drop").is_displayed(), "the page says a file may be dropped on it")

    # Dropped as a browser drops a file: a drop event carrying it.
    data = base64.b64encode(open(files[1], "rb").read()).decode()
    driver.execute_script("""
        const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
        const moved = new DataTransfer();
        moved.items.add(new File([bytes], "2-900.kolorep", {type: "application/octet-stream"}));
        for (const type of ["dragenter", "dragover", "drop"]) {
          document.body.dispatchEvent(new DragEvent(type, {dataTransfer: moved, bubbles: true, cancelable: true}));
        }""", data)
    field = driver.find_element(By.CSS_SELECTOR, "input[name=replay]")
    chosen = driver.execute_script("return Array.from(arguments[0].files, (f) => f.name + ' ' + f.size)", field)
    check(chosen == ["2-900.kolorep %d" % os.path.getsize(files[1])], "the dropped file is in the form: %s" % chosen)
    check(driver.switch_to.active_element == driver.find_element(By.CSS_SELECTOR, "input[name=name]"),
          "the name field has the focus after the drop")
    driver.find_element(By.CSS_SELECTOR, "input[name=name]").send_keys("Bea")
    driver.find_element(By.CSS_SELECTOR, "form button[type=submit]").click()
    heading = wait_for(driver, "the form's answer comes",
                       lambda d: d.find_element(By.TAG_NAME, "h1").text if "/submit" in d.current_url else None)
    page = driver.find_element(By.TAG_NAME, "body").text
    check(heading == "受け付けました / Accepted" and re.search(r"Bea's score \d+ is number [12] of all time", page),
          "the dropped file was sent and ranked: %r" % page)
    rows = json.loads(urllib.request.urlopen(url + "api/scores", timeout=WAIT_SECONDS).read())["scores"]
    check(sorted(r["name"] for r in rows) == ["Ann", "Bea"], "both games are on the board: %s" % rows)


main()
