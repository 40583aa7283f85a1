#!/usr/bin/python3
"""kolo in headless Chromium, played as new players would, in two tabs at once.

Tab A: the title appears; the first click starts the sound (the audio context
runs) and leaves the title on; a click leads to the tutorial, another into
the game. Tab B, opened meanwhile with the same storage, does the same. Both
pointers roam over the floor until the enemies have taken every life and
"game over" shows; a click shows the results with a ranked row. Each tab
plays GAMES games so, back to the title and on, their saves interleaving;
after each round of results the stored database holds every game played,
each once, the kept replays are exactly those of the five best stored games
and of each tab's last, each named after its stored row, and at the end a
reload of each tab finds them all. Storage starts with games of earlier
visits and their replays (stored as older pages did), some better than the
roaming pointers play, some worse, one as good. On the way:
the game advances 60 updates per second of page time, and the console shows
no error or warning. Prints the page's figures."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, fail, run, score_database  # noqa: E402
from player import screen  # noqa: E402

WEB_DIR = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '../../build/web')
SHOTS = os.environ.get('KOLO_WEB_SHOTS', os.path.join(os.path.dirname(__file__), '../../build/web-play'))
GAME_SECONDS = 180
# The third game of a visit is the first that a connection left busy by the
# results screen used to lose.
GAMES = 3


def on_title(b):
    return screen.title_shown(b)


def sounds_here(b, name):
    """The page renders the sounds after the title shows (index.html): waits
    until it has all, so that what the game plays can be heard."""
    b.wait(name + ': the sounds rendered', lambda: b.js('return Module.koloLate.sounds') == 15, 180,
           lambda: '%s sounds, console %s' % (b.js('return Module.koloLate && Module.koloLate.sounds'),
                                              b.console()[-3:]), step=0.5)


def start_game(b, name, first=True):
    """From the title: the sound (the first time), the tutorial, the game."""
    b.wait(name + ': the title', lambda: on_title(b), 30, lambda: 'screens %s' % b.screens())
    b.shot(name + '-title')
    sounds_here(b, name)
    if first:
        start_sound(b, name)
    b.click(*screen.ONWARD)
    b.wait(name + ': the tutorial', lambda: b.screens()[-1:] == ['TutorialState::onInit()'] and
           screen.tutorial_shown(b), 20, lambda: 'screens %s' % b.screens())
    b.shot(name + '-tutorial')
    b.click(*screen.ONWARD)
    b.wait(name + ': the game', lambda: b.screens()[-1:] == ['GameState::onInit()'], 20,
           lambda: 'screens %s' % b.screens())
    # One of the game's three tracks (sounds 1 to 3) loops; the title's tune is over.
    playing = b.js('return Module.koloAudio.voices.map((v) => !!v.node)')
    if sum(playing[1:4]) != 1 or playing[0]:
        fail('%s: in the game the voices playing are %s' % (name, [i for i, p in enumerate(playing) if p]))


def start_sound(b, name):
    """The first click on the title: the sound starts, the title stays."""
    b.click(256, 300)
    b.wait(name + ': the sound after the first click',
           lambda: b.js('return Module.koloAudio.context && Module.koloAudio.context.state') == 'running', 20,
           lambda: 'audio context %s' % b.js('return Module.koloAudio.context && Module.koloAudio.context.state'))
    time.sleep(0.5)
    if b.screens() != ['TitleState::onInit()'] or not on_title(b):
        fail('%s: the click that started the sound left the title: %s' % (name, b.screens()))
    # The title's tune (sound 0), asked for before the click, plays from it.
    if not b.js('return !!Module.koloAudio.voices[0].node'):
        fail('%s: the title tune does not play after the first click' % name)


def updates_per_second(b, seconds=5.0):
    """The game's updates and the browser's call backs per second of page time."""
    p0, c0, t0 = b.js('return [Module.koloStats.passes, Module.koloStats.callBacks, performance.now()]')
    time.sleep(seconds)
    p1, c1, t1 = b.js('return [Module.koloStats.passes, Module.koloStats.callBacks, performance.now()]')
    return (p1 - p0) * 1000.0 / (t1 - t0), (c1 - c0) * 1000.0 / (t1 - t0)


def tab_rows(b, tabs):
    found = {}
    for handle, name in tabs.items():
        b.driver.switch_to.window(handle)
        found[name] = b.game_rows()
    return found


# Earlier visits' scores; each has its replay stored.
EARLIER = [30, 0, 20, 15, 12, -5]


def store_earlier_games(b):
    """Storage as earlier visits left it; the page loaded again to read it."""
    b.store('data.db', score_database(EARLIER))
    for i, score in enumerate(EARLIER):
        b.store_replay('%d-%d.kolorep' % (i + 1, score), b'KOLOREP\x1a earlier game %d' % i)
    b.open()
    b.wait('the first picture with the earlier games', b.started, 30)
    if len(b.game_rows()) != len(EARLIER):
        fail('the page loaded %s from storage holding %d earlier games' % (b.game_rows(), len(EARLIER)))


def kept_replays(rows, tabs):
    """The replays that should be kept: the five best stored games (ties: the
    later first) and each tab's last (this round's, the newest rows)."""
    best = sorted(rows, key=lambda r: (-r[1], -r[0]))[:5]
    last = sorted(rows)[-tabs:]
    return sorted({'%d-%d.kolorep' % r for r in best + last})


def play_round(b, tabs, game):
    """Both tabs play their game to its end at once, then show the results."""
    scores = {}
    frames = 0
    rows_before = {}
    for handle in tabs:
        b.driver.switch_to.window(handle)
        rows_before[handle] = len(b.game_rows())

    def roam_both():
        nonlocal frames
        frames += 1
        for handle in tabs:
            if handle not in scores:
                b.driver.switch_to.window(handle)
                b.roam()
                if frames % 20 == 0:
                    b.shot('%s%d-game-%d' % (tabs[handle], game, frames))

    def over():
        for handle in list(tabs):
            if handle in scores:
                continue
            b.driver.switch_to.window(handle)
            if b.logged('レコードの保存に失敗しました'):
                fail('%s: the score was not saved' % tabs[handle])
            if screen.game_over_shown(b) and b.js('return Module.koloStats.passes') and \
                    len(b.game_rows()) > rows_before[handle]:
                scores[handle] = True
                b.shot('%s%d-gameover' % (tabs[handle], game))
        return len(scores) == len(tabs)

    def seen():
        parts = []
        for handle, name in tabs.items():
            b.driver.switch_to.window(handle)
            b.shot('%s%d-last' % (name, game))
            parts.append('%s: screens %s, rows %s' % (name, b.screens()[-2:], b.game_rows()))
        return '; '.join(parts) + ' (last pictures in %s)' % b.shots

    b.wait('game %d over in both tabs' % game, over, GAME_SECONDS, seen, step=0.5, act=roam_both)

    for handle, name in tabs.items():
        b.driver.switch_to.window(handle)
        results = b.screens().count('RecordState::onInit()')
        b.click(256, 300)
        b.wait('%s: the results of game %d' % (name, game),
               lambda: b.screens()[-1:] == ['RecordState::onInit()'] and
               b.screens().count('RecordState::onInit()') > results, 20, lambda: 'screens %s' % b.screens()[-3:])
        time.sleep(0.5)
        b.shot('%s%d-results' % (name, game))
        if not screen.results_shown(b):
            fail('%s: no results heading after game %d' % (name, game))
        if not screen.ranked_row_shown(b):
            fail('%s: no ranked row on the results screen after game %d' % (name, game))
        errors = b.errors()
        if errors:
            fail('%s: the console shows %s' % (name, errors[:5]))


def main():
    b = Browser(WEB_DIR, SHOTS)
    try:
        play(b)
    finally:
        b.close()


def play(b):
    a = b.driver.current_window_handle
    t0 = time.monotonic()
    b.open()
    b.wait('the first picture', b.started, 30)
    first_picture = b.js('return Module.koloStats.firstPicture')
    # Transfer sizes as the page saw them (no compression from this server).
    sizes = b.js('return performance.getEntriesByType("resource").filter((e) => /kolo\\.[0-9a-f]+\\.(js|wasm)$/.test(e.name))'
                 '.map((e) => [e.name.split("/").pop(), e.encodedBodySize])')
    # Slower is a fault only where the browser called often enough: a call
    # back runs at most four passes, so a busy machine that calls less may
    # hold the game back. Faster by a little is the loop catching up after a
    # stall just before the measurement (the page's service worker keeps the
    # files meanwhile). Either is measured again before it counts.
    for attempt in range(3):
        rate, call_backs = updates_per_second(b)
        if min(58.5, 3.9 * call_backs) <= rate <= 61.0:
            break
    else:
        fail('the game advanced %.2f updates per second of page time, not 60, with %.1f call backs a second'
             % (rate, call_backs))
    store_earlier_games(b)
    start_game(b, 'a')

    bh = b.new_window()
    start_game(b, 'b')
    tabs = {a: 'a', bh: 'b'}
    for game in range(1, GAMES + 1):
        if game > 1:
            for handle, name in tabs.items():
                b.driver.switch_to.window(handle)
                b.click(256, 300)  # the results back to the title
                start_game(b, '%s%d' % (name, game), first=False)
        play_round(b, tabs, game)
        # Every game played so far is stored, each once (no more rows than
        # games), whichever tab stored last.
        rows = len(EARLIER) + 2 * game
        b.wait('after game %d of each tab, %d rows stored' % (game, rows),
               lambda: len(b.stored_rows() or []) == rows, 20,
               lambda: 'stored %s; the tabs have %s' % (b.stored_rows(), tab_rows(b, tabs)))
        b.wait('after game %d of each tab, the replays kept' % game,
               lambda: b.stored_replays() == kept_replays(b.stored_rows(), len(tabs)), 20,
               lambda: 'replays %s, expected %s of the stored rows %s' % (
                   b.stored_replays(), kept_replays(b.stored_rows(), len(tabs)), b.stored_rows()))

    stored = b.stored_rows()
    for handle, name in tabs.items():
        b.driver.switch_to.window(handle)
        b.open()
        b.wait(name + ': the title after a reload', lambda: on_title(b), 30, lambda: 'screens %s' % b.screens())
        rows = b.game_rows()
        if rows != stored:
            fail('%s: after a reload the game has the rows %s, storage %s' % (name, rows, stored))
        errors = b.errors()
        if errors:
            fail('%s: the console shows %s after the reload' % (name, errors[:5]))

    print('web play: two tabs, %d games each, stored rows %s; took %d s; pictures in %s' % (GAMES, stored, time.monotonic() - t0, b.shots))
    print('figures: first picture %.0f ms after the page began loading; %.2f updates/s at %.1f call backs/s;'
          ' transfer %s' % (first_picture, rate, call_backs, sizes))


if __name__ == '__main__':
    run(main)
