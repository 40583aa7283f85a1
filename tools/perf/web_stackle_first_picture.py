#!/usr/bin/python3
"""stackle's page on a phone's first visit, on the mobile profile that
Lighthouse uses (as web_first_visit.py applies it: request latency 562.5 ms,
1.6 Mbit/s x 0.9 down, the CPU 4 times slower, the HTTP cache off, a fresh
profile, 844 x 390 with touch, the page served gzip-compressed). Median of
RUNS fresh profiles:
  - the first picture of the well (the program's first step drawn), from
    the start of the navigation, and the first paint;
  - the bytes before it and for the whole first visit (the service
    worker's copy), as the server sent them;
  - the second visit's first picture (from the worker's copy).
Also writes docs/stackle-phone.png with --shot: the page on a 390 x 844
phone (2 device pixels a CSS pixel) with the hints shown, a game under way.

Builds what it needs first:  tools/perf/web_stackle_first_picture.py [RUNS] [--shot]"""
import base64
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from web_first_visit import CPU, DOWN, LATENCY_MS, ROOT, profile, sent_since  # noqa: E402
from player.browser import Browser, run  # noqa: E402

WEB = os.path.join(ROOT, 'build', 'web')


def first_picture(b):
    return b.js('return window.Module && Module.stackleFirstPicture || 0')


def visit(b):
    start = time.monotonic()
    b.open()
    b.wait('the first picture of the well', lambda: first_picture(b), 120, step=0.05)
    shown = first_picture(b)
    fcp = b.js('const p = performance.getEntriesByName("first-contentful-paint"); return p.length ? p[0].startTime : 0')
    return shown, fcp, start


def shot():
    """The page on an upright phone: the hints, a few pieces down."""
    b = Browser(WEB, tempfile.mkdtemp(prefix='stackle-shot-'), 'stackle/')
    try:
        b.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
            'width': 390, 'height': 844, 'deviceScaleFactor': 2, 'mobile': True,
            'screenOrientation': {'type': 'portraitPrimary', 'angle': 0}})
        b.driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': True, 'maxTouchPoints': 5})
        b.open()
        b.wait('the first picture of the well', lambda: first_picture(b), 30)
        # Held Down brings the first pieces to the bottom; the hints stay (no touch yet).
        for letter in 'DDDDDDDDDDDDDDDDDDDDLLLLLDDDDDDDDDDDDDDDDDDDRRRDDDDDDDDDDDDDDDDDDDDDDDDDDD':
            key = {'D': ('ArrowDown', 40), 'L': ('ArrowLeft', 37), 'R': ('ArrowRight', 39)}[letter]
            for kind in ('rawKeyDown', 'keyUp'):
                b.driver.execute_cdp_cmd('Input.dispatchKeyEvent', {'type': kind, 'key': key[0], 'code': key[0],
                                                                    'windowsVirtualKeyCode': key[1]})
            time.sleep(0.1)
        # The keys hid the hints: show them again for the picture.
        b.js('const h = document.getElementById("hints"); h.className = ""; h.style.display = "block";')
        time.sleep(1)
        data = b.driver.execute_cdp_cmd('Page.captureScreenshot', {'format': 'png'})['data']
        path = os.path.join(ROOT, 'docs', 'stackle-phone.png')
        with open(path, 'wb') as f:
            f.write(base64.b64decode(data))
        print('wrote', path)
    finally:
        b.close()


def main():
    args = [a for a in sys.argv[1:] if a != '--shot']
    runs = int(args[0]) if args else 3
    subprocess.run(['cmake', '--build', '--preset', 'web', '--target', 'stackle_page'], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    shots = tempfile.mkdtemp(prefix='stackle-first-visit-')
    rows = []
    for _ in range(runs):
        b = Browser(WEB, shots, 'stackle/')
        try:
            profile(b)
            shown, fcp, start = visit(b)
            before = sent_since(b, start, start + shown / 1000)
            b.wait('the offline copy kept', lambda: b.js('return !!navigator.serviceWorker.controller'), 120, step=0.2)
            whole = sent_since(b, start)
            again, _, _ = visit(b)
            rows.append({'shown': shown, 'fcp': fcp, 'before': before, 'whole': whole, 'again': again})
        finally:
            b.close()
    print('stackle, first visit: DevTools "Slow 4G" (%.1f ms, %.0f B/s down), CPU %dx, cache off, gzip, 844 x 390 touch'
          % (LATENCY_MS, DOWN, CPU))
    for n, r in enumerate(rows):
        print('  %d. first picture %4.0f ms (first paint %4.0f ms), %6d bytes before it, %6d in all; second visit '
              '%4.0f ms' % (n + 1, r['shown'], r['fcp'], r['before'], r['whole'], r['again']))
    med = lambda key: statistics.median(r[key] for r in rows)  # noqa: E731
    print('  median: first picture %.0f ms, %.0f bytes before it, %.0f for the whole first visit; second visit %.0f ms'
          % (med('shown'), med('before'), med('whole'), med('again')))
    if '--shot' in sys.argv:
        shot()


if __name__ == '__main__':
    run(main)
