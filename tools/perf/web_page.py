#!/usr/bin/python3
"""The browser build's figures on this machine, in headless Chromium:
  - transfer sizes of the page's files, raw and gzip -9 (what a compressing
    server sends);
  - time from the start of loading to the first picture, over fresh profiles
    (nothing cached), the page served from 127.0.0.1;
  - the densest wave's frame work: median update, draw and presentation of
    tests/bench/web/frames_bench.cpp, timed with performance.now, and the
    updates per second the page's frame loop keeps up with in that wave.
Builds what it needs first:  tools/perf/web_page.py [LOADS]"""
import gzip
import os
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, 'tools'))
from player.browser import Browser, run  # noqa: E402
import stamp  # noqa: E402 (tools/web, which the player puts on the path)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), 'lib'))
from page_bench import densest_wave, print_load  # noqa: E402

WEB = os.path.join(ROOT, 'build', 'web')


def main():
    loads = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    subprocess.run(['cmake', '--build', '--preset', 'web', '--target', 'kolo', 'kolo_page', 'kolo_frames_bench'],
                   cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    print('transfer sizes (bytes):')
    total = [0, 0]
    for name in ('index.html', 'kolo.js', 'kolo.wasm'):
        with open(os.path.join(WEB, stamp.built_name(WEB, name)), 'rb') as f:
            data = f.read()
        packed = len(gzip.compress(data, 9))
        total = [total[0] + len(data), total[1] + packed]
        print('  %-12s %10d raw %10d gzip' % (name, len(data), packed))
    print('  %-12s %10d raw %10d gzip' % ('total', total[0], total[1]))

    shots = tempfile.mkdtemp(prefix='kolo-figures-')
    firsts = []
    for _ in range(loads):
        b = Browser(WEB, shots)
        try:
            b.open()
            b.wait('the first picture', b.started, 60)
            firsts.append(b.js('return Module.koloStats.firstPicture'))
        finally:
            b.close()
    print('first picture after the start of loading (ms, fresh profiles): %s, median %.0f' % (
        ' '.join('%.0f' % t for t in firsts), statistics.median(firsts)))

    r = densest_wave(shots, 300)
    print('densest wave, median of %d frames (ms): update %.3f, draw %.3f, update + draw %.3f; '
          'presentation onto the canvas %.3f' % (r['frames'], r['update'], r['draw'], r['frame'], r['present']))
    print('densest wave in the page\'s frame loop: %.1f updates per second of page time (%d enemies at the end)'
          % (r['loopRate'], r['loopEnemies']))
    print_load()


if __name__ == '__main__':
    run(main)
