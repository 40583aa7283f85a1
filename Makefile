# Entry points for a fresh Debian 12 machine (as root or through sudo):
#   make run          install what is needed, build, start kolo natively (SDL2)
#   make run-windows  the same for the Windows build, under Wine
#   make check        install what is needed, build every preset and the packages, run every test
#   make dist         the players' archives dist/kolo-<version>-win64.zip, -win32.zip, -web.zip and
#                     the Debian package dist/kolo_<version>_<arch>.deb
#   make serve-web    builds the browser version and serves it on http://127.0.0.1:8080/ (stackle on /stackle/)
#   make run-board    builds the score board and serves it on http://127.0.0.1:8080/ (scores in build/board-data;
#                     the browser build under /play/ once `make web` made build/web)
SHELL := /bin/bash
.DEFAULT_GOAL := check

PACKAGES := cmake ninja-build g++ pkg-config file \
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix \
  libgoogle-glog-dev libsqlite3-dev sqlite3 libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libmpfr-dev \
  dpkg-dev tcl locales wine64 xvfb xdotool imagemagick x11-utils zip unzip \
  libsdl2-dev libsdl2-mixer-dev lintian xfonts-base openbox
FONT_PACKAGES := libfreetype-dev fonts-noto-cjk-extra
# The score board: its HTTP library, hashing, names, PostgreSQL (and a server for its tests).
PACKAGES += libboost-dev nettle-dev libicu-dev libpq-dev postgresql-15 clang-14 libclang-rt-14-dev
# A real reverse proxy in front of the board in its tests.
PACKAGES += nginx-light openssl
# The browser build, its tests (headless Chromium driven through Selenium) and
# its files precompressed for the web archive.
PACKAGES += emscripten chromium chromium-driver python3-selenium brotli
# The page's web font, cut at build time from Noto Sans CJK JP with Debian's
# fontTools and its WOFF2 compression; the browser tests' pages show it.
PACKAGES += fonts-noto-cjk python3-fonttools python3-brotli
# The 32-bit Windows build's tests: Debian's i386 Wine loader and its libraries
# (multiarch; the kernel runs them when it has IA32 emulation).
PACKAGES += wine32:i386

SUDO := $(if $(filter 0,$(shell id -u)),,sudo)
# Waits for another install that holds the lock instead of failing.
APT := DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get -o DPkg::Lock::Timeout=1800
DEB_SRC := /etc/apt/sources.list.d/debian-src

.PHONY: deps font-deps build native linux win64 win32 dist run run-windows check unit wine soak bench assets glyph-sheet golden clean \
  web serve-web fuzz fuzz-long run-board

# Installs only what is missing; the Windows builds fetch Debian's glog and
# SQLite sources, which needs deb-src entries.
deps:
	@if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then \
	  echo "Enabling Debian source packages"; \
	  if [ -f /etc/apt/sources.list.d/debian.sources ]; then \
	    sed 's/^Types: deb$$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $(SUDO) tee $(DEB_SRC).sources >/dev/null; \
	  else \
	    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $(SUDO) tee $(DEB_SRC).list >/dev/null; \
	  fi; \
	  $(APT) update -qq; \
	fi
	@if ! dpkg --print-foreign-architectures | grep -qx i386; then \
	  echo "Adding the i386 architecture (32-bit Wine)"; \
	  $(SUDO) dpkg --add-architecture i386 && $(APT) update -qq; \
	fi
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(APT) update -qq && $(APT) install -y -qq --no-install-recommends $$missing >/dev/null; \
	fi
	@# A Japanese locale lets Wine run kolo under code page 932 in the tests.
	@locale -a 2>/dev/null | grep -qi '^ja_JP.utf8$$' || $(SUDO) localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
	@# ESLint for the page's scripts, as its lock file pins it.
	@[ -x tools/web/node_modules/.bin/eslint ] || npm ci --prefix tools/web --no-audit --no-fund --loglevel=error

font-deps:
	@$(APT) install -y -qq --no-install-recommends $(FONT_PACKAGES) >/dev/null

native: deps
	cmake --preset native >/dev/null && cmake --build --preset native
linux: deps
	cmake --preset linux >/dev/null && cmake --build --preset linux
win64: deps
	cmake --preset win64 >/dev/null && cmake --build --preset win64
win32: deps
	cmake --preset win32 >/dev/null && cmake --build --preset win32

# ---- the score board ----
# The fuzzers (clang's libFuzzer); make check runs them briefly, fuzz-long for
# FUZZ_SECONDS each from the corpora in tests/fuzz/corpus, what they find new
# kept in build/fuzz/found-* (merge the worth-keeping into the corpora with -merge=1).
fuzz: deps
	cmake --preset fuzz >/dev/null && cmake --build --preset fuzz
FUZZ_SECONDS ?= 600
fuzz-long: fuzz
	mkdir -p build/fuzz/found-replay build/fuzz/found-board
	build/fuzz/tests/fuzz/replay_parser_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=100000 -rss_limit_mb=4096 \
	  -print_final_stats=1 build/fuzz/found-replay tests/fuzz/corpus/replay
	build/fuzz/tests/fuzz/replay_play_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=100000 -rss_limit_mb=4096 \
	  -print_final_stats=1 build/fuzz/found-replay tests/fuzz/corpus/replay
	build/fuzz/tests/fuzz/board_request_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=100000 -rss_limit_mb=4096 \
	  -print_final_stats=1 build/fuzz/found-board tests/fuzz/corpus/board
BOARD_PORT ?= 8080
# The board serves a copy of the browser build whose settings name it.
run-board: linux
	mkdir -p build/board-data
	if [ -f build/web/index.html ]; then rm -rf build/board-web && cp -r build/web build/board-web && \
	  echo '{"board": "/"}' >build/board-web/settings.json; fi
	build/linux/board/kolo-board --data build/board-data --listen 127.0.0.1:$(BOARD_PORT) \
	  $$([ -f build/board-web/index.html ] && echo --web build/board-web)

# ---- the browser build: build/web holds every file a web server needs ----
web: deps
	cmake --preset web >/dev/null && cmake --build --preset web
# Serves build/web on http://127.0.0.1:$(WEB_PORT)/ (stackle's page under /stackle/) for a browser on this machine.
WEB_PORT ?= 8080
serve-web: web
	/usr/bin/python3 tools/web/serve.py build/web $(WEB_PORT)
# ----

build: native linux win64 win32 web fuzz

# The Release programs of both Windows builds with README.txt and the licences;
# the Linux programs as a Debian package; the browser build's files.
dist: linux win64 win32 web
	cmake --build --preset win64 --target dist && cmake --build --preset win32 --target dist
	cmake --build --preset linux --target deb
	cmake --build --preset web --target dist

# kolo on the caller's display if there is one, otherwise on a private Xvfb
# (then nothing is visible: see the README).
run: linux
	KOLO_LINUX_RUN=$(CURDIR)/build/linux-play KOLO_DISPLAY=$${DISPLAY:-} tools/player/linux.sh play build/linux/bin/kolo
run-windows: win64
	KOLO_WINE_RUN=$(CURDIR)/build/wine-play KOLO_DISPLAY=$${DISPLAY:-} tools/player/wine.sh play build/win64/kolo.exe

unit: native
	cd build/native && ctest -LE 'wine|linux|cross|dist|web|fuzz' -j2 --output-on-failure

# Ends with "N passed, N failed", taken from CTest's summary. Three at a time
# on two cores: the Wine, Linux and browser tests each hold their display or
# browser one at a time and spend most of their time waiting on a program in
# real time (the CPU is half idle at two).
check: build dist
	@start=$$(date +%s); \
	cd build/native && ctest -j3 --output-on-failure 2>&1 | tee ctest.log; code=$${PIPESTATUS[0]}; \
	echo "tests took $$(( $$(date +%s) - start )) s"; \
	skipped=$$(grep -c '(Skipped)$$' ctest.log); \
	[ "$$skipped" = 0 ] || echo "of the passed, $$skipped skipped (listed above; why: build/native/Testing/Temporary/LastTest.log)"; \
	sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\2 \1/p' ctest.log | \
	  awk '{ print $$1 - $$2 " passed, " $$2 " failed" }'; \
	exit $$code

# Whole games through every screen under the sanitizers, checked after each;
# the games have the seeds SOAK_SEED, SOAK_SEED + 1, ... and
# `kolo_soak --seed X --games 1` replays the one of seed X.
SOAK_GAMES ?= 200
SOAK_SEED ?= 1
soak: native
	build/native/tests/soak/kolo_soak --games $(SOAK_GAMES) --seed $(SOAK_SEED) --quiet

bench: deps
	cmake --preset bench >/dev/null && cmake --build --preset bench --target kolo_bench && build/bench/tests/kolo_bench

assets: deps font-deps
	tools/fontgen/regen.sh

glyph-sheet: native
	cmake --build --preset native --target glyph_sheet && build/native/tests/glyph_sheet $(CURDIR)/build/glyph-sheet

# Writes the screens' reference pictures (tests/golden/*.png) anew from the
# current game. Look at every one that changed before committing it (README).
golden: native
	KOLO_GOLDEN_WRITE=1 build/native/tests/kolo_tests --gtest_filter='GoldenFrames.*' --gtest_brief=1
	@git status --short -- tests/golden

clean:
	rm -rf tools/web/node_modules build/board-web build/native build/linux build/win64 build/win32 build/bench build/fuzz build/board-data build/wine-run build/wine-play build/linux-play build/wasm build/web dist
