"""The browser tests' side of the shared player (tools/player/browser.py),
where the tests have always found it."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), 'tools'))
from player.browser import (DB_PATH, RED, ROOT, SCHEMA, STATE_KEYS, WHITE, Browser, Failure, GameState, Mouse,  # noqa: E402,F401
                            Touch, fail, parse_state, run, score_database)
