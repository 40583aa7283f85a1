#!/usr/bin/python3
"""The board's page on phones (headless Chromium emulating 360 and 390 CSS
pixel wide touch screens, the board serving the web build so that each row
has its watch link): no horizontal scroll and no zooming out, each row's rank,
name and score on one line with its date beneath, text at a readable size,
the headings on at most two lines, its words in the board's own font.

  board_phone_test.py BOARD WEB_DIR REPLAY_DIR"""
import glob
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from player.board import Board, check, report  # noqa: E402
from player.browser import Browser  # noqa: E402

BOARD, WEB, REPLAYS = sys.argv[1], sys.argv[2], sys.argv[3]
# The widest names the board takes (16 characters), and an ordinary one.
NAMES = ["WWWWWWWWWWWWWWWW", "Ann", "MMMMMMMMMMMMMMMM"]
WIDTHS = [(360, 640), (390, 844)]
# Below this a phone's reader zooms in.
SMALLEST_PX = 12

LAYOUT = """
const box = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
const rows = Array.from(document.querySelectorAll('table')[0].querySelectorAll('tr')).filter((r) => r.querySelector('td'));
const sizes = Array.from(document.querySelectorAll('td, h1, h2, p, label, small'),
                         (e) => parseFloat(getComputedStyle(e).fontSize));
const lines = (e) => Math.round(e.getBoundingClientRect().height / parseFloat(getComputedStyle(e).lineHeight || 0));
return {
  width: innerWidth, scroll: document.documentElement.scrollWidth, scale: visualViewport.scale,
  rows: rows.map((r) => Array.from(r.querySelectorAll('td'), box)),
  smallest: Math.min(...sizes),
  headings: Array.from(document.querySelectorAll('h1, h2'), (h) => [h.textContent, h.getBoundingClientRect().height,
                                                                     parseFloat(getComputedStyle(h).fontSize)]),
};
"""


def phone_layout(driver, url, width, height):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": 3, "mobile": True,
        "screenOrientation": {"type": "portraitPrimary", "angle": 0}})
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    driver.get(url)
    # The page's own font (WOFF2, built into the board) under the page's policy.
    faces = driver.execute_async_script(
        'const done = arguments[0]; document.fonts.ready.then(() => '
        'done([...document.fonts].map((f) => f.family.replace(/"/g, "") + " " + f.status)));')
    check("kolo page loaded" in faces, "%d px: the page's words in the board's own font: %s" % (width, faces))
    seen = driver.execute_script(LAYOUT)
    at = "%d px:" % width
    check(seen["width"] == width and seen["scale"] == 1,
          "%s the page is laid out at the phone's width, not zoomed out (%s px, scale %s)"
          % (at, seen["width"], seen["scale"]))
    check(seen["scroll"] <= width, "%s no horizontal scroll (the page is %s px wide)" % (at, seen["scroll"]))
    check(len(seen["rows"]) == len(NAMES), "%s the table lists the %d games: %d rows"
          % (at, len(NAMES), len(seen["rows"])))
    for cells in seen["rows"]:
        rank, name, score, date = cells[0], cells[1], cells[2], cells[4]
        one_line = max(c[1] for c in (rank, name, score)) < min(c[3] for c in (rank, name, score))
        check(one_line and date[1] >= name[3] - 1 and all(c[2] <= width for c in cells),
              "%s rank, name and score on one line, the date beneath, every cell inside the page: %s"
              % (at, [[round(v) for v in c] for c in cells]))
    check(seen["smallest"] >= SMALLEST_PX, "%s text no smaller than %d px (smallest %s)"
          % (at, SMALLEST_PX, seen["smallest"]))
    for text, tall, size in seen["headings"]:
        # Line boxes of headings are about 1.2 to 1.5 times their font size.
        check(tall <= 2 * 1.5 * size, "%s the heading %r is on at most two lines (%.0f px at %.0f px type)"
              % (at, text, tall, size))


def main():
    files = sorted(glob.glob(os.path.join(REPLAYS, "*.kolorep")))
    if len(files) < len(NAMES):
        raise SystemExit("need %d replays in %s, found %d" % (len(NAMES), REPLAYS, len(files)))
    folder = tempfile.mkdtemp(prefix="kolo-board-phone-")
    board = Board(BOARD, ["--data", os.path.join(folder, "data"), "--verifiers", "1", "--max-cpu-seconds", "120",
                          "--web", WEB])
    b = None
    try:
        for name, path in zip(NAMES, files):
            status, _, answer = board.submit(name, open(path, "rb").read())
            check(status == 201, "%s's game is on the board: %s" % (name, answer))
        shots = os.environ.get("KOLO_BOARD_SHOTS", os.path.join(folder, "shots"))
        b = Browser(WEB, shots, url=board.url)
        for width, height in WIDTHS:
            phone_layout(b.driver, board.url, width, height)
            b.driver.save_screenshot(os.path.join(shots, "board-%d.png" % width))
    finally:
        if b:
            b.close()
        board.stop()
        shutil.rmtree(folder, ignore_errors=True)
    report()


main()
