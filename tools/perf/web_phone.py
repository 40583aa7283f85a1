#!/usr/bin/python3
"""The browser build's figures on a mid-range phone, as headless Chromium
emulates one: 844 x 390 CSS pixels with touch, the CPU slowed 4 times
(DevTools' CPU throttling):
  - time from the start of loading to the first picture, and the bytes of
    the game's files that came over the network, on a first visit (fresh
    profile) and on a second one (the service worker's cache);
  - the densest wave (tests/bench/web/frames_bench.cpp): median update,
    draw and update + draw, and the updates per second of page time that
    the page's frame loop keeps up with in it.
Builds what it needs first:  tools/perf/web_phone.py [VISITS] [RATE]"""
import os
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, 'tools'))
from player.browser import Browser, run  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), 'lib'))
from page_bench import print_densest_wave_slowed, print_load  # noqa: E402

WEB = os.path.join(ROOT, 'build', 'web')


def phone(b, rate):
    b.emulate_phone(844, 390)
    b.driver.execute_cdp_cmd('Emulation.setCPUThrottlingRate', {'rate': rate})


def visit(b, folder):
    """Loads the page; returns ms to the first picture and the bytes served."""
    b.server.requests.clear()
    b.open()
    b.wait('the first picture', b.started, 120)
    first = b.js('return Module.koloStats.firstPicture')
    sent = {}
    for path, code in list(b.server.requests):
        name = path.split('?')[0].split('/')[-1] or 'index.html'
        if code == 200:
            sent[name] = sent.get(name, 0) + os.path.getsize(os.path.join(folder, name))
    return first, sent


def main():
    visits = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    rate = float(sys.argv[2]) if len(sys.argv) > 2 else 4
    subprocess.run(['cmake', '--build', '--preset', 'web', '--target', 'kolo', 'kolo_page', 'kolo_frames_bench'],
                   cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    shots = tempfile.mkdtemp(prefix='kolo-figures-')
    rows = []
    for _ in range(visits):
        b = Browser(WEB, shots)
        try:
            phone(b, rate)
            first = visit(b, WEB)
            b.wait('a service worker controlling the page', lambda: b.js('return !!navigator.serviceWorker.controller'),
                   120)
            rows.append((first, visit(b, WEB)))
        finally:
            b.close()
    print('phone, CPU %gx slower: first picture after the start of loading (ms), bytes of the page\'s files '
          'over the network' % rate)
    for n, ((t1, sent1), (t2, sent2)) in enumerate(rows):
        print('  %d. first visit %5.0f ms, %9d bytes %s' % (n + 1, t1, sum(sent1.values()), sorted(sent1)))
        print('     second visit %5.0f ms, %9d bytes %s' % (t2, sum(sent2.values()), sorted(sent2)))
    print('  median: first visit %.0f ms, second visit %.0f ms' % (
        statistics.median(r[0][0] for r in rows), statistics.median(r[1][0] for r in rows)))

    print_densest_wave_slowed(shots, rate, lambda b: phone(b, rate))
    print_load()

if __name__ == '__main__':
    run(main)
