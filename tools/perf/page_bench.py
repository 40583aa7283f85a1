"""What the browser figures share: the densest wave measured by the frames
bench page (build/wasm/bench) in a fresh headless Chromium."""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'web'))
from browser import Browser  # noqa: E402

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
