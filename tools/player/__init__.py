"""kolo played end to end, as a person would, on every build that shows it:
the Windows build under Wine and the Linux build through X11 (x11.py, also a
command for the bash harnesses), the browser build through Selenium
(browser.py, mouse and touch). What a player does and notices is written once:

  frame.py   where the game's 512 x 384 frame lies in a window or a page
  state.py   the game's own view, the line it writes for tests (src/test_state.h)
  screen.py  what the picture shows: the screens, the lives, the score
  play.py    the points aimed at, steering, tackles, the game standing still

Tests and tools (tools/perf) import it from here: sys.path gets tools/, then
`import player` (or `from player.browser import Browser`)."""
