#!/usr/bin/python3
"""kolo on a phone, in headless Chromium emulating one (844 x 390 CSS pixels,
touch), the page served from a folder of the site (/games/kolo/), one
browser throughout:

1. First visit: the title; the web app manifest is valid and its icons have
   the sizes it names; a service worker controls the page; the answer to the
   request to keep the site's storage is logged; the full-screen control is
   beside the picture, not over it.
2. Second visit: none of the game's files comes from the server (the page
   itself is asked for after it was answered from the offline copy, as the
   host may have edited it).
3. The server gone (and the network off): a reload shows the title, and a
   whole game is played by touch alone: the first tap starts the sound,
   taps lead through the tutorial into the game, a finger held to one side
   of the box takes the box that way, a finger moved on without lifting
   turns the box to each point it reaches, a tap tackles, a drag does not, a tap
   of a second finger while one steers does, the roaming finger loses the
   game, a tap shows the results with the new row, which is stored. The
   page never scrolled or zoomed. Turned upright, the picture keeps its
   shape; the control switches full screen on and off and is not a press.
4. A new build on the server: the first reload still runs the old one while
   the new one is fetched and kept; the second runs the new one, whose worker
   waits for the old one's pages to go; the old one's cache stays for them;
   every load runs one build's files only; the old scores are there.
"""
import os
import random
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import ROOT, Browser, Touch, fail, run  # noqa: E402
from play_test import on_title  # noqa: E402
from player import screen as shown  # noqa: E402
from player.play import AIMS, Player  # noqa: E402

sys.path.insert(0, os.path.join(ROOT, 'tools', 'web'))
import stamp  # noqa: E402

WEB_DIR = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'build', 'web')
SHOTS = os.environ.get('KOLO_WEB_SHOTS', os.path.join(ROOT, 'build', 'web-phone'))
SUB_PATH = 'games/kolo/'
GAME_SECONDS = 180
GAME_FILES = ['index.html'] + stamp.FILES


def copy_build(folder):
    """The build's files (under the names the build gave them), its page,
    worker and settings into folder, as a host puts them up."""
    for name in stamp.FILES:
        shutil.copy(os.path.join(WEB_DIR, stamp.built_name(WEB_DIR, name)), folder)
    for name in ('index.html', 'sw.js', 'settings.json'):
        shutil.copy(os.path.join(WEB_DIR, name), folder)

# Which build each file of the running page is: the page's id, a line that a
# test build adds to kolo.js, and a custom section that it adds to kolo.wasm
# (read through the WebAssembly calls, which this wraps before the page runs).
BUILD_HOOK = r'''
for (const name of ['instantiate', 'instantiateStreaming']) {
  const original = WebAssembly[name];
  WebAssembly[name] = async (...args) => {
    const result = await original.apply(WebAssembly, args);
    const sections = WebAssembly.Module.customSections(result.module, 'kolo-test-build');
    window.__kolo.wasmBuild = sections.length ? new TextDecoder().decode(sections[0]) : '';
    return result;
  };
}
'''


def make_build_b(folder):
    """Turns the build in folder into another, unlike it in kolo.js and
    kolo.wasm, stamped as the build is; returns its id."""
    with open(os.path.join(folder, stamp.built_name(folder, 'kolo.js')), 'a') as f:
        f.write('\nModule.koloTestBuild = "B";\n')
    # A custom section at the end: ignored by the engine, seen by BUILD_HOOK.
    name = b'kolo-test-build'
    payload = bytes([len(name)]) + name + b'B'
    with open(os.path.join(folder, stamp.built_name(folder, 'kolo.wasm')), 'ab') as f:
        f.write(b'\x00' + bytes([len(payload)]) + payload)
    web = os.path.join(ROOT, 'src', 'platform', 'web')
    return stamp.stamp(folder, folder, os.path.join(web, 'index.html'), os.path.join(web, 'sw.js'))


def page_build(b):
    """(page id, kolo.js build, kolo.wasm build) of the running page; '' for the unmarked build."""
    return tuple(b.js('return [window.KOLO_BUILD, Module.koloTestBuild || "", window.__kolo.wasmBuild]'))


def workers(b):
    """[installing, waiting, active, controlling the page] of the page's service worker."""
    return b.driver.execute_async_script('''navigator.serviceWorker.getRegistration().then((r) => arguments[0](
        [!!(r && r.installing), !!(r && r.waiting), !!(r && r.active), !!navigator.serviceWorker.controller]))''')


def still(b, where):
    """The page never scrolled or zoomed."""
    view = b.js('return [scrollX, scrollY, visualViewport.scale, document.scrollingElement.scrollTop]')
    if view != [0, 0, 1, 0]:
        fail('%s: the page moved: scrollX, scrollY, visualViewport.scale, scrollTop = %s' % (where, view))


def picture_fits(b, width, height):
    """The picture: 4:3, inside the viewport, centred; the control clear of it."""
    r = b.js('''const r = Module.koloScreen.canvas.getBoundingClientRect();
                const c = document.getElementById('fullscreen').getBoundingClientRect();
                return [r.left, r.top, r.width, r.height, innerWidth, innerHeight, c.left, c.top, c.width,
                        c.height, getComputedStyle(document.getElementById('fullscreen')).display];''')
    left, top, w, h, vw, vh = r[:6]
    if (vw, vh) != (width, height) or abs(w * 3 - h * 4) > 4 or w > vw + 0.5 or h > vh + 0.5 or \
            min(abs(w - vw), abs(h - vh)) > 1 or abs(left * 2 + w - vw) > 2 or abs(top * 2 + h - vh) > 2:
        return 'picture %s in a viewport of %s' % (r[:4], r[4:6])
    cl, ct, cw, ch, shown = r[6:]
    if shown != 'block' or not (cl >= left + w or cl + cw <= left or ct >= top + h or ct + ch <= top):
        return 'control %s (%s) and picture %s' % (r[6:10], shown, r[:4])
    return ''


def first_visit(b):
    b.open(BUILD_HOOK)
    b.wait('the title at /%s' % SUB_PATH, lambda: on_title(b), 60, lambda: 'screens %s' % b.screens())
    b.shot('1-title')
    manifest = b.driver.execute_async_script('''
        const done = arguments[0];
        const link = document.querySelector('link[rel=manifest]');
        fetch(link.href).then((r) => r.json()).then(async (m) => {
          m.iconSizes = [];
          for (const icon of m.icons) {
            const image = new Image();
            image.src = new URL(icon.src, link.href).href;
            try { await image.decode(); m.iconSizes.push(image.naturalWidth + 'x' + image.naturalHeight); }
            catch (e) { m.iconSizes.push('not an image: ' + e); }
          }
          done(m);
        }, (e) => done({error: String(e)}));''')
    want = {'name': 'tumblox 1.0(Z82 ver.)', 'display': 'fullscreen', 'orientation': 'landscape',
            'background_color': '#000000', 'start_url': './'}
    wrong = {k: manifest.get(k) for k, v in want.items() if manifest.get(k) != v}
    sizes = [icon['sizes'] for icon in manifest.get('icons', [])]
    if wrong or sorted(sizes) != ['192x192', '512x512'] or manifest['iconSizes'] != sizes or \
            any(icon.get('type') != 'image/png' for icon in manifest['icons']):
        fail('the manifest is not right: %s' % manifest)
    b.wait('a service worker controlling the page', lambda: b.js('return !!navigator.serviceWorker.controller'), 90,
           lambda: 'workers %s' % workers(b))
    b.wait('the storage answer logged', lambda: b.logged('storage: the browser'), 10,
           lambda: 'console %s' % b.console()[-5:])
    problem = picture_fits(b, 844, 390)
    if problem:
        fail('landscape: ' + problem)
    return page_build(b)


def second_visit(b):
    b.server.requests.clear()
    b.open()
    b.wait('the title on the second visit', lambda: on_title(b), 60, lambda: 'screens %s' % b.screens())
    fetched = [path for path, _ in b.server.requests
               if stamp.logical(path.split('?')[0].split('/')[-1]) in GAME_FILES]
    if fetched:
        fail('on the second visit the server was asked for %s' % fetched)
    return list(b.server.requests)


def touch_game(b):
    """A whole game by touch alone, the server gone."""
    b.stop_server()
    b.driver.execute_cdp_cmd('Network.enable', {})
    b.driver.execute_cdp_cmd('Network.emulateNetworkConditions', {
        'offline': True, 'latency': 0, 'downloadThroughput': -1, 'uploadThroughput': -1})
    b.open()
    b.wait('the title offline', lambda: on_title(b), 60, lambda: 'screens %s' % b.screens())
    b.tap(256, 300)
    b.wait('the sound after the first tap',
           lambda: b.js('return Module.koloAudio.context && Module.koloAudio.context.state') == 'running', 20,
           lambda: 'audio context %s' % b.js('return Module.koloAudio.context && Module.koloAudio.context.state'))
    time.sleep(0.5)
    if b.screens() != ['TitleState::onInit()']:
        fail('the tap that started the sound left the title: %s' % b.screens())
    for screen in ('TutorialState', 'GameState'):
        b.tap(256, 300)
        b.wait('a tap leading to ' + screen, lambda: b.screens()[-1:] == [screen + '::onInit()'], 20,
               lambda: 'screens %s' % b.screens())
    player = b.state
    place = lambda axis: player()['player'][{'x': 0, 'z': 1}[axis]]  # noqa: E731

    # The camera looks over the box from behind (from -z): the picture's
    # right is the floor's -x and its top +z.
    for (x, y), axis, sign in (((416, 192), 'x', -1), ((96, 192), 'x', 1), ((256, 60), 'z', 1), ((256, 360), 'z', -1)):
        start = place(axis)
        b.fingers('touchStart', {0: (x, y)})
        b.wait('the box following a finger at (%d, %d)' % (x, y), lambda: (place(axis) - start) * sign > 40, 10,
               lambda: 'player %s, from %s %.1f' % (player(), axis, start), step=0.05)
        b.fingers('touchEnd', {})
    # Put down right of the box, then moved round it without lifting: the box
    # heads for each point the finger reaches, not only for where it touched.
    finger = Touch(b)
    Player(finger).follow('a finger moved on', AIMS[1:])
    finger.lift()
    b.shot('2-steered')

    def tackles_after(what, gesture, more):
        # Tackle power builds up while the box steers (a tackle takes 80 of
        # it), and not while it is blown away. gesture() tells whether it
        # left fingers on the screen, which then all lift at once.
        time.sleep(1.5)
        b.wait('the box steering', lambda: player()['state'] in (1, 2), 10, lambda: 'player %s' % player())
        before = player()['tackles']
        if gesture():
            b.fingers('touchEnd', {})
        if more:
            b.wait(what + ' making a tackle', lambda: player()['tackles'] > before, 5,
                   lambda: 'player %s' % player(), step=0.05)
        time.sleep(1.0)
        if player()['tackles'] != before + more:
            fail('%s made %d tackles: %s' % (what, player()['tackles'] - before, player()))

    def drag():
        b.fingers('touchStart', {0: (256, 150)})
        for x in range(256, 360, 20):
            b.fingers('touchMove', {0: (x, 150)})
        return True

    def second_finger():
        # The first finger steers (it moved: its lift is no tap); a second
        # touches without moving and lifts with it.
        # The second finger wanders a few pixels, as a finger does.
        b.fingers('touchStart', {0: (200, 150)})
        b.fingers('touchMove', {0: (300, 150)})
        b.fingers('touchStart', {0: (300, 150), 1: (100, 300)})
        b.fingers('touchMove', {0: (300, 150), 1: (101, 301)})
        b.fingers('touchMove', {0: (300, 150), 1: (102, 302)})
        return True

    tackles_after('a tap', lambda: b.tap(300, 150), True)
    tackles_after('a drag', drag, False)
    tackles_after('a second finger\'s tap', second_finger, True)

    def roam():
        b.fingers('touchMove', {0: (random.randint(128, 384), random.randint(112, 272))})

    def over():
        return shown.game_over_shown(b) and len(b.game_rows()) == 1

    b.fingers('touchStart', {0: (256, 192)})
    b.wait('game over, played by a roaming finger', over, GAME_SECONDS,
           lambda: 'screens %s, rows %s, player %s' % (b.screens()[-2:], b.game_rows(), player()),
           step=0.3, act=roam)
    b.fingers('touchEnd', {})
    b.shot('3-gameover')
    still(b, 'after the game')
    b.tap(256, 300)
    b.wait('the results after a tap', lambda: b.screens()[-1:] == ['RecordState::onInit()'], 20,
           lambda: 'screens %s' % b.screens())
    time.sleep(0.5)
    b.shot('4-results')
    if not shown.ranked_row_shown(b):
        fail('no ranked row on the results screen')
    b.wait('the score stored offline', lambda: len(b.stored_rows() or []) == 1, 20,
           lambda: 'stored %s' % b.stored_rows())
    still(b, 'on the results')

    b.emulate_phone(390, 844)
    b.wait('the picture upright', lambda: not picture_fits(b, 390, 844), 10, lambda: picture_fits(b, 390, 844))
    b.shot('5-upright')
    b.emulate_phone(844, 390)
    b.wait('the picture sideways again', lambda: not picture_fits(b, 844, 390), 10, lambda: picture_fits(b, 844, 390))
    control = b.js('const r = document.getElementById("fullscreen").getBoundingClientRect();'
                   'return [r.left + r.width / 2, r.top + r.height / 2];')
    for on in (True, False):
        b.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchStart', 'touchPoints': [
            {'x': control[0], 'y': control[1], 'id': 0}]})
        b.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchEnd', 'touchPoints': []})
        b.wait('full screen %s by the control' % ('on' if on else 'off'),
               lambda: b.js('return !!document.fullscreenElement') == on, 10,
               lambda: 'console %s' % b.console()[-3:])
    if b.screens()[-1:] != ['RecordState::onInit()']:
        fail('a tap on the full-screen control was taken as a press: %s' % b.screens())
    still(b, 'after full screen')
    errors = b.errors()
    if errors:
        fail('the console shows %s' % errors[:5])
    b.driver.execute_cdp_cmd('Network.emulateNetworkConditions', {
        'offline': False, 'latency': 0, 'downloadThroughput': -1, 'uploadThroughput': -1})
    return b.stored_rows()


def update(b, site, build_a, rows):
    """Build B in place of build A."""
    build_b = make_build_b(site)
    b.start_server()
    loads = []
    b.open()
    b.wait('the page after the new build went up', lambda: on_title(b), 60, lambda: 'screens %s' % b.screens())
    loads.append(page_build(b))
    # The builds' caches (the host's settings.json is kept apart, in kolo-settings).
    caches = lambda: [c for c in b.driver.execute_async_script('caches.keys().then(arguments[0])')  # noqa: E731
                      if c != 'kolo-settings']
    b.wait('the new build kept and waiting', lambda: 'kolo-' + build_b in caches() and workers(b)[1], 120,
           lambda: 'caches %s, workers %s' % (caches(), workers(b)))
    b.open()
    b.wait('the new build running', lambda: b.js('return window.KOLO_BUILD') == build_b and on_title(b), 60,
           lambda: 'build %s, screens %s, notice "%s", workers %s, console %s' % (
               b.js('return window.KOLO_BUILD'), b.screens(), b.js('return document.getElementById("notice").textContent'),
               workers(b), [line for line in b.console() if 'update' in line[1] or 'offline' in line[1]] +
               b.console()[-4:]))
    loads.append(page_build(b))
    if sorted(caches()) != sorted(['kolo-' + build_a[0], 'kolo-' + build_b]):
        fail('after the new build took over the caches are %s' % caches())
    want = [(build_a[0], '', ''), (build_b, 'B', 'B')]
    if loads != want:
        fail('the page ran the builds (page, kolo.js, kolo.wasm) %s, not %s' % (loads, want))
    if b.stored_rows() != rows or b.game_rows() != rows:
        fail('after the update the scores are %s (stored %s), not %s' % (b.game_rows(), b.stored_rows(), rows))
    return build_b


def main():
    root = tempfile.mkdtemp(prefix='kolo-site-')
    site = os.path.join(root, SUB_PATH)
    os.makedirs(site)
    # settings.json is the host's: asked for at every visit, as the host may change it.
    copy_build(site)
    b = Browser(root, SHOTS, SUB_PATH)
    try:
        t0 = time.monotonic()
        b.emulate_phone(844, 390)
        build_a = first_visit(b)
        if build_a[1:] != ('', ''):
            fail('the build under test runs marked files: %s' % (build_a,))
        asked = second_visit(b)
        rows = touch_game(b)
        build_b = update(b, site, build_a, rows)
        print('web phone: at /%s, builds %s then %s; the second visit asked the server for %s; a whole game by '
              'touch offline stored %s; took %d s; pictures in %s'
              % (SUB_PATH, build_a[0], build_b, asked, rows, time.monotonic() - t0, b.shots))
    finally:
        b.close()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == '__main__':
    run(main)
