#!/usr/bin/python3
"""The browser build's first and second visit on the mobile profile that
Lighthouse uses, applied through DevTools as a person would in Chromium:
request latency 562.5 ms (150 ms RTT x 3.75), download 1.6 Mbit/s x 0.9,
upload 750 kbit/s x 0.9, the CPU 4 times slower, the HTTP cache disabled,
a fresh profile, 844 x 390 CSS pixels with touch, the page served
gzip-compressed (the precompressed .gz beside each file; no brotli, as
common static hosts serve it). Median of RUNS fresh profiles:
  - first paint (first contentful paint) and the title (the game's first
    picture), from the start of the navigation;
  - bytes over the network before the title, and for the whole first visit
    (the sounds rendered, the whole font here, the service worker's copy
    kept), counted by the server as sent (bodies, without headers);
  - the second visit's title (from the service worker's cache), and again
    with the site unreachable;
  - the densest wave at the same CPU slow-down (tests/bench/web).
Also prints what the page's own timeline says about the first visit (the
Lighthouse-style figures Debian's Chromium gives: FCP, LCP, long tasks).

Builds what it needs first:  tools/perf/web_first_visit.py [RUNS]"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, 'tools'))
from player.browser import Browser, run  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), 'lib'))
from page_bench import print_densest_wave_slowed, print_load  # noqa: E402

WEB = os.path.join(ROOT, 'build', 'web')
LATENCY_MS = 562.5
DOWN = 1.6e6 * 0.9 / 8
UP = 750e3 * 0.9 / 8
CPU = 4
SOUNDS = 15

TIMELINE = '''
window.__koloTimeline = {lcp: 0, longTasks: 0, longTaskMs: 0};
new PerformanceObserver((list) => {
  for (const e of list.getEntries()) window.__koloTimeline.lcp = e.startTime;
}).observe({type: 'largest-contentful-paint', buffered: true});
new PerformanceObserver((list) => {
  for (const e of list.getEntries()) { window.__koloTimeline.longTasks += 1; window.__koloTimeline.longTaskMs += e.duration; }
}).observe({type: 'longtask', buffered: true});
'''


def profile(b):
    b.emulate_phone(844, 390)
    b.driver.execute_cdp_cmd('Emulation.setCPUThrottlingRate', {'rate': CPU})
    b.driver.execute_cdp_cmd('Network.enable', {})
    b.driver.execute_cdp_cmd('Network.setCacheDisabled', {'cacheDisabled': True})
    b.driver.execute_cdp_cmd('Network.emulateNetworkConditions', {
        'offline': False, 'latency': LATENCY_MS, 'downloadThroughput': DOWN, 'uploadThroughput': UP})
    b.server.encodings = ['gzip']


def sent_since(b, start, until=None):
    return sum(size for at, _, size in list(b.server.sent) if at >= start and (until is None or at <= until))


def first_visit(b):
    start = time.monotonic()
    b.open(TIMELINE)
    b.wait('the title', b.started, 300, lambda: b.js('return document.getElementById("stage").textContent'))
    title = b.js('return Module.koloStats.firstPicture')
    # Requests made before the title are what the title waited for.
    before = sent_since(b, start, start + title / 1000)
    fcp = b.js('const p = performance.getEntriesByName("first-contentful-paint"); return p.length ? p[0].startTime : 0')
    b.wait('every sound and the whole font', lambda: b.js(
        'return Module.koloLate.sounds == %d && Module.koloLate.glyphs' % SOUNDS), 600,
        lambda: str(b.js('return Module.koloLate')), step=1)
    late = b.js('return [performance.now(), Module.koloLate.soundMs]')
    b.wait('the offline copy kept', lambda: b.js('return !!navigator.serviceWorker.controller'), 600, step=1)
    timeline = b.js('return window.__koloTimeline')
    # Where the time to the title went: the page's own response, the program's
    # two files, its compilation, the start (storage, setup) up to the title.
    spent = b.js('''
        const at = (name) => { const e = performance.getEntriesByName(name); return e.length ? e[0] : null; };
        const [stem, ext] = [(f) => f.split('.')[0], (f) => f.split('.').pop()];
        const resource = (file) => performance.getEntriesByType('resource').find((e) => new RegExp(
            '/' + stem(file) + '[.][0-9a-f]{10}[.]' + ext(file) + '$').test(e.name.split('?')[0]));
        const nav = performance.getEntriesByType('navigation')[0];
        const js = resource('kolo.js'), wasm = resource('kolo.wasm');
        return {page: nav.responseEnd, jsStart: js ? js.requestStart : 0, jsEnd: js ? js.responseEnd : 0,
                wasmStart: wasm ? wasm.requestStart : 0, wasmFirstByte: wasm ? wasm.responseStart : 0,
                wasmEnd: at('kolo.wasm received') ? at('kolo.wasm received').startTime : 0,
                compiled: at('kolo.wasm compiled') ? at('kolo.wasm compiled').startTime : 0};''')
    if os.environ.get('KOLO_FIGURES_SENT'):
        for at, path, size in list(b.server.sent):
            print('    sent at %6.0f ms %8d bytes %s' % ((at - start) * 1000, size, path))
        print('    title at %6.0f ms of page time' % title)
    return {'fcp': fcp, 'title': title, 'before': before, 'all_ms': late[0], 'sound_ms': late[1],
            'whole': sent_since(b, start), 'lcp': timeline['lcp'], 'long_tasks': timeline['longTasks'],
            'long_task_ms': timeline['longTaskMs'], 'spent': spent}


def second_visit(b, offline):
    if offline:
        b.driver.execute_cdp_cmd('Network.emulateNetworkConditions', {
            'offline': True, 'latency': 0, 'downloadThroughput': -1, 'uploadThroughput': -1})
    start = time.monotonic()
    b.open()
    b.wait('the title again', b.started, 120)
    return b.js('return Module.koloStats.firstPicture'), sent_since(b, start)


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    subprocess.run(['cmake', '--build', '--preset', 'web', '--target', 'kolo', 'kolo_synth', 'kolo_page',
                    'kolo_frames_bench'], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    shots = tempfile.mkdtemp(prefix='kolo-first-visit-')
    rows = []
    for _ in range(runs):
        b = Browser(WEB, shots)
        try:
            profile(b)
            row = first_visit(b)
            row['second'], row['second_bytes'] = second_visit(b, False)
            row['offline'], _ = second_visit(b, True)
            rows.append(row)
        finally:
            b.close()
    print('first visit, DevTools "Slow 4G" (%.1f ms, %.0f / %.0f B/s), CPU %dx, cache off, gzip, 844 x 390 touch'
          % (LATENCY_MS, DOWN, UP, CPU))
    for n, r in enumerate(rows):
        print('  %d. first paint %5.0f ms, title %5.0f ms, %7d bytes before the title; sounds and font by %6.0f ms '
              '(%.0f ms rendering), %7d bytes in all; second visit title %4.0f ms (%d bytes), offline %4.0f ms; '
              'LCP %5.0f ms, %d long tasks %.0f ms'
              % (n + 1, r['fcp'], r['title'], r['before'], r['all_ms'], r['sound_ms'], r['whole'], r['second'],
                 r['second_bytes'], r['offline'], r['lcp'], r['long_tasks'], r['long_task_ms']))
        t = r['spent']
        print('     to the title: index.html by %.0f ms; kolo.wasm asked at %.0f, first byte %.0f, whole %.0f, '
              'compiled %.0f; kolo.js %.0f-%.0f; start to the title %.0f ms'
              % (t['page'], t['wasmStart'], t['wasmFirstByte'], t['wasmEnd'], t['compiled'], t['jsStart'],
                 t['jsEnd'], r['title'] - t['compiled']))
    med = lambda key: statistics.median(r[key] for r in rows)  # noqa: E731
    print('  median: first paint %.0f ms, title %.0f ms, %.0f bytes before the title, %.0f bytes for the whole '
          'first visit, all sounds and the font by %.0f ms; second visit title %.0f ms, offline %.0f ms; LCP %.0f ms'
          % (med('fcp'), med('title'), med('before'), med('whole'), med('all_ms'), med('second'), med('offline'),
             med('lcp')))
    print_densest_wave_slowed(shots, CPU, lambda b: (b.emulate_phone(844, 390), b.driver.execute_cdp_cmd(
        'Emulation.setCPUThrottlingRate', {'rate': CPU})))
    print_load()

if __name__ == '__main__':
    run(main)
