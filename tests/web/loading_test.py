#!/usr/bin/python3
"""The page's loading, with the test's server holding files back or refusing
them (tools/web/serve.py):

  progress  the server sends each file's .br or .gz copy to a browser that
            takes it, with Content-Encoding and the file's type;
            kolo.wasm held back: the page shows the game's name and how many
            of the program's bytes have come, on black, and says what it is
            for search engines; once the program comes, the title replaces it.
  arriving  kolo.wasm over a slow network: while it arrives the bar grows
            and the "N of M KB" counts up, again and again, up to the whole.
  placed    the canvas has its place and size from the first paint, in a
            wide and in an upright window: where it is while kolo.wasm is
            held back is where the game puts it, and nothing of the page
            shifts on the way (no layout shift).
  sound     the sound renderer (kolo_synth.wasm) held back: the title still
            comes, a click starts the sound, the next ones lead into the game,
            which runs on at its pace; once the renderer comes, the sounds
            arrive and the game's music, asked for before, plays.
  failure   kolo.wasm refused (503): the page says so in words with a button;
            with the server well again the button loads the game.
  unable    a browser without WebAssembly is told that it cannot run the game.
  sounds    every sound the page renders equals the recording the build
            renders natively (assets/sounds), sample for sample.
"""
import base64
import gzip
import os
import re
import sys
import threading
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, fail, run  # noqa: E402
from play_test import on_title  # noqa: E402
import stamp  # noqa: E402 (tools/web, which the browser module puts on the path)

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WEB_DIR = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'build', 'web')
CASE = sys.argv[2] if len(sys.argv) > 2 else 'progress'
SHOTS = os.environ.get('KOLO_WEB_SHOTS', os.path.join(ROOT, 'build', 'web-loading'))
# The build's own recordings, rendered natively from the same scores.
RECORDINGS = os.environ.get('KOLO_RECORDINGS', os.path.join(ROOT, 'build', 'wasm', 'assets', 'sounds'))
SOUNDS = ['tumblox', 'suberi', 'hit4', 'hit1', 'fire', 'fall', 'powerfull', 'kaki', 'revirth', 'suberie',
          'ne4', 'sakura', 'tt', 'result', 'result_high']


def loading_box(b):
    """The loading box as the player sees it: shown, its class and its words."""
    return b.js('''const box = document.getElementById('loading');
                   return [getComputedStyle(box).display != 'none', box.className, box.innerText,
                           getComputedStyle(box).backgroundColor, getComputedStyle(box).color];''')


def hold(b, name):
    event = threading.Event()
    b.server.held[name] = event
    return event


def sounds_arrived(b):
    return b.js('return Module.koloLate ? Module.koloLate.sounds : -1')


def served_compressed(b):
    """What the test server (make serve-web) sends for each encoding a browser may ask for."""
    port = b.server.server_address[1]
    for asked, encoding, decode in (('br, gzip', 'br', None), ('gzip', 'gzip', gzip.decompress),
                                    ('identity', None, lambda data: data)):
        for name, kind in (('kolo.wasm', 'application/wasm'), ('index.html', 'text/html'),
                           ('kolo_synth.js', 'text/javascript')):
            built = stamp.built_name(WEB_DIR, name)
            request = urllib.request.Request('http://127.0.0.1:%d/%s' % (port, built), headers={'Accept-Encoding': asked})
            with urllib.request.urlopen(request, timeout=30) as response:
                got = (response.headers.get('Content-Encoding'), response.headers.get('Content-Type'))
                body = response.read()
            if got != (encoding, kind) and not (got[0] == encoding and kind == 'text/javascript' and
                                                 got[1] == 'application/javascript'):
                fail('%s asked with Accept-Encoding %s came as %s, not %s' % (name, asked, got, (encoding, kind)))
            with open(os.path.join(WEB_DIR, built), 'rb') as f:
                if decode and decode(body) != f.read():
                    fail('%s sent with %s does not hold the file' % (name, encoding))


def test_progress(b):
    served_compressed(b)
    program = hold(b, 'kolo.wasm')
    try:
        b.open()
        b.wait('the loading box with the game\'s name and the bytes of the program that came',
               lambda: loading_box(b)[0] and 'tumblox' in loading_box(b)[2] and ' of ' in loading_box(b)[2], 30,
               lambda: str(loading_box(b)))
        if not re.search(r'読み込んでいます… \d+ / \d+ KB\nLoading the game… \d+ of \d+ KB', loading_box(b)[2]):
            fail('the progress is not said in Japanese, then English: %r' % loading_box(b)[2])
        shown, _, text, background, colour = loading_box(b)
        if background != 'rgb(0, 0, 0)' or colour != 'rgb(255, 255, 255)':
            fail('the loading box is %s on %s, not the page\'s white on black' % (colour, background))
        if b.started():
            fail('the game drew while its program was held back')
        b.driver.save_screenshot(os.path.join(SHOTS, 'progress.png'))
        description = b.js('const m = document.querySelector(\'meta[name="description"]\'); '
                           'return m ? m.content : ""')
        if len(description) < 40:
            fail('the page has no description for search engines: %r' % description)
    finally:
        program.set()
    b.wait('the title once the program came', lambda: b.started() and on_title(b), 60,
           lambda: 'loading box %s, screens %s' % (loading_box(b), b.screens()))
    b.wait('the loading box gone with the title', lambda: not loading_box(b)[0], 10, lambda: str(loading_box(b)))
    b.shot('title')
    print('progress: %r shown while the program was held back; the title replaced it' % text.replace('\n', ' / '))


def test_arriving(b):
    b.driver.execute_cdp_cmd('Network.enable', {})
    b.driver.execute_cdp_cmd('Network.setCacheDisabled', {'cacheDisabled': True})
    # About 100 KB a second: the compressed program takes a few seconds.
    b.driver.execute_cdp_cmd('Network.emulateNetworkConditions', {
        'offline': False, 'latency': 20, 'downloadThroughput': 100000, 'uploadThroughput': 100000})
    seen = []
    b.open()

    def counted():
        text = loading_box(b)[2]
        m = re.search(r'Loading the game… (\d+) of (\d+) KB', text)
        width = b.js('return document.getElementById("loaded").style.width')
        if m and (not seen or seen[-1] != (int(m.group(1)), width)):
            seen.append((int(m.group(1)), width))
            total = int(m.group(2))
            return len(seen) >= 4 and seen[-1][0] > seen[0][0] and seen[-1][0] <= total
        return b.started()
    b.wait('the download counted while kolo.wasm arrives', counted, 120, lambda: 'counts and bar widths %s, box %s' % (
        seen, loading_box(b)), step=0.1)
    if b.started() and len(seen) < 4:
        fail('the title came with the download counted only as %s' % seen)
    kb = [k for k, _ in seen]
    widths = [float(w.rstrip('%') or 0) for _, w in seen]
    if kb != sorted(kb) or widths != sorted(widths) or widths[-1] <= widths[0]:
        fail('the count and the bar did not grow: %s' % seen)
    b.driver.execute_cdp_cmd('Network.emulateNetworkConditions', {
        'offline': False, 'latency': 0, 'downloadThroughput': -1, 'uploadThroughput': -1})
    b.wait('the title once the program came', lambda: b.started() and on_title(b), 60,
           lambda: 'loading box %s, screens %s' % (loading_box(b), b.screens()))
    print('arriving: counted %s' % seen)


# Adds up the page's layout shifts from its start.
SHIFTS = r'''
window.__kolo.shifts = [];
new PerformanceObserver((list) => {
  for (const e of list.getEntries()) window.__kolo.shifts.push([e.value, e.sources.map((s) => s.node && s.node.id)]);
}).observe({type: 'layout-shift', buffered: true});
'''


def canvas_rect(b):
    return b.js('const r = document.getElementById("screen").getBoundingClientRect();'
                'return [r.left, r.top, r.width, r.height].map((v) => Math.round(v * 10) / 10);')


def test_placed(first):
    seen = []
    for width, height in ((1280, 800), (412, 823)):
        # Each a first visit, in a browser of its own.
        b = first if not seen else Browser(WEB_DIR, os.path.join(SHOTS, 'upright'))
        try:
            placed_in(b, width, height, seen)
        finally:
            if b is not first:
                b.close()
    print('placed: the canvas where the game puts it from the first paint, no shift: %s' % seen)


def placed_in(b, width, height, seen):
    """The canvas's place while kolo.wasm is held back, and at the title."""
    b.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
        'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': width < height})
    program = hold(b, 'kolo.wasm')
    try:
        b.open(SHIFTS)
        b.wait('%dx%d: the loading box' % (width, height), lambda: loading_box(b)[0] and ' of ' in loading_box(b)[2],
               30, lambda: str(loading_box(b)))
        loading = canvas_rect(b)
    finally:
        program.set()
    b.wait('%dx%d: the title' % (width, height), lambda: b.started() and on_title(b), 60,
           lambda: 'loading box %s, screens %s' % (loading_box(b), b.screens()))
    time.sleep(0.5)
    placed = canvas_rect(b)
    shifts = b.js('return window.__kolo.shifts')
    if any(abs(a - p) > 1 for a, p in zip(loading, placed)):
        fail('%dx%d: the canvas was at %s while loading, the game put it at %s' % (width, height, loading, placed))
    if shifts:
        fail('%dx%d: the page shifted: %s' % (width, height, shifts))
    seen.append((width, height, placed))


def test_sound(b):
    renderer = hold(b, 'kolo_synth.wasm')
    try:
        b.open()
        b.wait('the title with the sound renderer held back', lambda: b.started() and on_title(b), 60,
               lambda: 'loading box %s, screens %s' % (loading_box(b), b.screens()))
        b.click(256, 300)
        b.wait('the sound after the first click',
               lambda: b.js('return Module.koloAudio.context && Module.koloAudio.context.state') == 'running', 20,
               lambda: 'audio context %s' % b.js('return Module.koloAudio.context && Module.koloAudio.context.state'))
        b.click(256, 300)
        b.wait('the tutorial', lambda: b.screens()[-1:] == ['TutorialState::onInit()'], 20,
               lambda: 'screens %s' % b.screens())
        b.click(256, 300)
        b.wait('the game', lambda: b.screens()[-1:] == ['GameState::onInit()'], 20, lambda: 'screens %s' % b.screens())
        passes = b.js('return Module.koloStats.passes')
        time.sleep(2)
        ran = b.js('return Module.koloStats.passes') - passes
        # A stall, not a pace: the pace is the play test's.
        if ran < 20:
            fail('the game made %d updates in 2 s while the sounds were missing' % ran)
        if sounds_arrived(b) != 0:
            fail('%d sounds came although their renderer was held back' % sounds_arrived(b))
        waiting = b.js('return Module.koloAudio.voices.map((v) => !!v.waiting)')
        if sum(waiting[1:4]) != 1:
            fail('the game\'s music is not waiting for its sound: voices waiting %s' % waiting)
        music = waiting.index(True, 1)
        track = b.js('return Module.koloAudio.names[arguments[0]]', music)
    finally:
        renderer.set()
    # Checked as soon as the track is here, while the game surely goes on.
    b.wait('the game\'s track %s rendered' % track, lambda: b.js(
        'return Module.koloAudio.arrived.has(arguments[0])', track), 180, lambda: '%d sounds' % sounds_arrived(b))
    playing = b.js('return Module.koloAudio.voices.map((v) => !!v.node)')
    if not playing[music]:
        fail('the game\'s music (%s) does not play once its sound came: voices playing %s, screens %s'
             % (track, playing, b.screens()))
    b.wait('every sound rendered', lambda: sounds_arrived(b) == len(SOUNDS), 180,
           lambda: '%d sounds' % sounds_arrived(b))
    errors = b.errors()
    if errors:
        fail('the console has errors: %s' % errors[:5])
    print('sound: title, sound and game without the sounds (%d updates in 2 s); the music (%s) played when it came'
          % (ran, track))


def test_failure(b):
    b.server.refused.add('kolo.wasm')
    b.open()
    b.wait('the failure said in words', lambda: loading_box(b)[1] == 'failed', 30, lambda: str(loading_box(b)))
    text = loading_box(b)[2]
    if 'could not be loaded' not in text or '503' not in text or 'Try again' not in text or \
            'ゲームを読み込めませんでした' not in text or 'もう一度' not in text:
        fail('the failure is not said plainly: %r' % text)
    b.driver.save_screenshot(os.path.join(SHOTS, 'failure.png'))
    b.server.refused.clear()
    b.js('document.getElementById("retry").click()')
    b.wait('the title after trying again', lambda: b.started() and on_title(b), 60,
           lambda: 'loading box %s, screens %s' % (loading_box(b), b.screens()))
    print('failure: %r; the button loaded the game' % text.replace('\n', ' / '))


def test_unable(b):
    b.open('delete window.WebAssembly;')
    b.wait('the browser told that it cannot run the game', lambda: loading_box(b)[1] == 'failed', 30,
           lambda: str(loading_box(b)))
    text = loading_box(b)[2]
    if 'cannot run' not in text or '動かせません' not in text:
        fail('a browser without WebAssembly is told %r' % text)
    print('unable: %r' % text.replace('\n', ' / '))


def recording(name):
    with open(os.path.join(RECORDINGS, name + '.wav'), 'rb') as f:
        data = f.read()
    return data[44:44 + int.from_bytes(data[40:44], 'little')]


def test_sounds(b):
    b.open()
    b.wait('every sound rendered', lambda: sounds_arrived(b) == len(SOUNDS), 180,
           lambda: '%d sounds' % sounds_arrived(b))
    differing = []
    for name in SOUNDS:
        page = base64.b64decode(b.js('''const s = Module.koloAudio.arrived.get(arguments[0]);
            let t = ''; for (let i = 0; i < s.length; i += 8192) t += String.fromCharCode.apply(null, s.subarray(i, i + 8192));
            return btoa(t);''', name))
        native = recording(name)
        if page != native:
            first = next((i for i in range(min(len(page), len(native))) if page[i] != native[i]), None)
            differing.append('%s (%d samples on the page, %d recorded, first difference at %s)'
                             % (name, len(page), len(native), first))
    if differing:
        fail('the page renders sounds unlike the recordings: %s' % '; '.join(differing))
    print('sounds: %d sounds, %d samples, equal to the recordings sample for sample (%d ms of rendering)'
          % (len(SOUNDS), sum(len(recording(n)) for n in SOUNDS), b.js('return Module.koloLate.soundMs')))


def main():
    b = Browser(WEB_DIR, SHOTS)
    try:
        {'progress': test_progress, 'arriving': test_arriving, 'placed': test_placed, 'sound': test_sound, 'failure': test_failure, 'unable': test_unable,
         'sounds': test_sounds}[CASE](b)
    finally:
        for event in b.server.held.values() if b.server else []:
            event.set()
        b.close()


if __name__ == '__main__':
    run(main)
