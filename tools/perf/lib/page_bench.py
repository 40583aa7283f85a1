"""What the browser figures share: the densest wave measured by the frames
bench page (build/wasm/bench) in a fresh headless Chromium."""
import os
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(ROOT, 'tools'))
from player.browser import Browser  # noqa: E402

BENCH = os.path.join(ROOT, 'build', 'wasm', 'bench')


def densest_wave(shots, timeout, prepare=None):
    """The bench page's figures (Module.koloBench); prepare(browser) runs
    before the page opens (device emulation). Ends the program on an error."""
    b = Browser(BENCH, shots)
    try:
        if prepare:
            prepare(b)
        b.open()
        b.wait('the densest wave measured', lambda: b.js('return !!Module.koloBench'), timeout,
               lambda: 'console errors %s' % b.errors(), step=1)
        r = b.js('return Module.koloBench')
    finally:
        b.close()
    if 'error' in r:
        raise SystemExit('frames bench: ' + r['error'])
    return r


def print_densest_wave_slowed(shots, rate, prepare):
    """The densest wave on a CPU `rate` times slower (prepare emulates it)."""
    r = densest_wave(shots, 600, prepare)
    print('densest wave, CPU %gx slower, median of %d frames (ms): update %.3f, draw %.3f, update + draw %.3f; '
          'in the page\'s frame loop %.1f updates per second of page time (%d enemies at the end)'
          % (rate, r['frames'], r['update'], r['draw'], r['frame'], r['loopRate'], r['loopEnemies']))


def print_load():
    """The machine's load when the figures were taken, with the time."""
    with open('/proc/loadavg') as f:
        print('load average: ' + ' '.join(f.read().split()[:3]) + ', ' + time.strftime('%Y-%m-%d %H:%M'))
