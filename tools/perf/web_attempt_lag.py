#!/usr/bin/python3
"""How far a game played in the browser falls behind the game's own time: the
page time from the game screen's start to the replay stored at its game over,
against the replay's updates at 60 a second. What the board allows an
attempt (board/attempts.h) is set from this on the phone profile's CPU (4x
slower, as Lighthouse's mobile preset throttles it).

  tools/perf/web_attempt_lag.py [--games N] [--cpu-rate R] [--replays FILE...] [WEB_DIR]

Each game is played by a roaming pointer (random points over the floor) to its
end. A roaming pointer loses early, in the sparse first waves; the replays
given (the soak's bot's games, `kolo_soak --keep-replays`, up to three
minutes of crowded waves) are played by the page's replay player, which runs
the same updates and drawing at the same pace, from the replay's first update
to its last. Prints one line a game and the worst."""
import argparse
import base64
import os
import re
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'web'))
sys.path.insert(0, os.path.join(ROOT, 'tools'))
from browser import Browser, run  # noqa: E402
from play_test import on_title, start_game  # noqa: E402
from replay_test import drop  # noqa: E402

# Each console line with the page's clock, from before the page's scripts run.
TIMES_HOOK = r'''
window.__lag = [];
for (const level of ['log', 'info']) {
  const write = console[level].bind(console);
  console[level] = (...args) => { window.__lag.push([performance.now(), args.join(' ')]); write(...args); };
}
'''
SAVED = re.compile(r'updates=(\d+) score=(-?\d+)')


def timed(b, what, begins, ends, seconds, **wait):
    """Page seconds from the console line holding `begins` to the first line
    after it holding `ends` with the updates, and those updates in seconds."""
    found = {}

    def seen():
        for at, line in b.js('return window.__lag'):
            if begins in line:
                found['start'] = at
            m = SAVED.search(line)
            if 'start' in found and ends in line and m and at > found['start']:
                found['end'] = at
                found['updates'] = int(m.group(1))
        return 'end' in found

    b.wait(what, seen, seconds, lambda: 'console %s' % b.console()[-3:], **wait)
    b.js('window.__lag = []')
    return (found['end'] - found['start']) / 1000.0, found['updates'] / 60.0


def one_game(b, index, seconds):
    start_game(b, 'game %d' % index, first=index == 1)
    times = timed(b, 'game %d over' % index, 'GameState::onInit()', 'updates=', seconds, step=0.3, act=b.roam)
    b.click(256, 300)  # on to the results
    time.sleep(1.0)
    b.click(256, 300)  # and the title
    return times


def one_replay(b, path, seconds):
    with open(path, 'rb') as f:
        data = f.read()
    b.wait('the title before ' + path, lambda: on_title(b), 60, lambda: 'screens %s' % b.screens())
    b.js('window.__lag = []')
    drop(b, data, os.path.basename(path))
    return timed(b, 'the replay of %s to its end' % path, 'リプレイを再生します', 'リプレイ終了', seconds, step=0.5)


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--games', type=int, default=3)
    p.add_argument('--cpu-rate', type=float, default=4)
    p.add_argument('--seconds', type=int, default=600, help='at most for one game')
    p.add_argument('--replays', nargs='*', default=[])
    p.add_argument('web_dir', nargs='?', default=os.path.join(ROOT, 'build', 'web'))
    a = p.parse_args()
    b = Browser(a.web_dir, os.path.join(ROOT, 'build', 'web-attempt-lag'))
    try:
        b.open(TIMES_HOOK)
        b.driver.execute_cdp_cmd('Emulation.setCPUThrottlingRate', {'rate': a.cpu_rate})
        worst = None
        runs = [(lambda i=i: one_game(b, i, a.seconds), 'game %d' % i) for i in range(1, a.games + 1)]
        runs += [(lambda r=r: one_replay(b, r, a.seconds), os.path.basename(r)) for r in a.replays]
        for play, i in runs:
            wall, played = play()
            behind = wall - played
            worst = behind / played if worst is None else max(worst, behind / played)
            print('%s: %.1f s of play took %.2f s of page time: %+.2f s (%+.2f %%)' %
                  (i, played, wall, behind, 100 * behind / played), flush=True)
        if worst is not None:
            print('CPU %gx slower: the furthest behind %+.2f %%' % (a.cpu_rate, 100 * worst))
    finally:
        b.close()


if __name__ == '__main__':
    run(main)
