"""kolo played end to end, as a person would, on every build that shows it:
the Windows build under Wine and the Linux build through X11 (x11.py, also a
command for the bash harnesses), the browser build through Selenium
(browser.py, mouse and touch). What a player does and notices is written once:

  frame.py   where the game's 512 x 384 frame lies in a window or a page
  state.py   the game's own view, the line it writes for tests (src/test_state.h)
  screen.py  what the picture shows: the screens, the lives, the score
  play.py    the points aimed at, steering, tackles, the game standing still

Around the player, the programs it plays run as the tests and tools need them:

  linux.sh   the Linux programs on a private Xvfb with their own data folder
  wine.sh    the Windows programs under Wine (64 or 32 bits), a private prefix
  process.sh waiting on programs and what they show; the player's bash side
  board.py   a kolo-board started for real on a free port, spoken to over HTTP
  postgres.py a throwaway PostgreSQL cluster for a board

Tests and tools (tools/perf) import it from here: sys.path gets tools/, then
`import player` (or `from player.browser import Browser`)."""
