#!/bin/sh
# Builds glog (static) and the SQLite amalgamation for one mingw-w64 target from
# Debian's source packages. Usage: windows-deps.sh TRIPLET PREFIX SOURCE_CACHE
# Sources are fetched once into SOURCE_CACHE; PREFIX/.done marks a finished build,
# so a second run does nothing.
set -eu
triplet=$1 prefix=$2 cache=$3
toolchain=$(cd "$(dirname "$0")" && pwd)/toolchain-$( [ "$triplet" = i686-w64-mingw32 ] && echo mingw32 || echo mingw64 ).cmake
[ -f "$prefix/.done" ] && exit 0

"$(dirname "$0")/deps-sources.sh" "$cache"

# No build paths in the libraries (glog keeps __FILE__): the shipped programs
# come out the same wherever the tree is.
map="-ffile-prefix-map=$cache/="

rm -rf "$prefix" && mkdir -p "$prefix/include" "$prefix/lib"
cp "$cache/sqlite3.h" "$prefix/include/"
${triplet}-gcc-posix -O2 "$map" -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -c "$cache/sqlite3.c" -o "$prefix/sqlite3.o"
${triplet}-ar rcs "$prefix/lib/libsqlite3.a" "$prefix/sqlite3.o"
rm "$prefix/sqlite3.o"

# Through the environment, which CMake adds to the toolchain's flags.
CFLAGS=$map CXXFLAGS=$map cmake -S "$cache/google-glog" -B "$prefix/glog-build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DWITH_GFLAGS=OFF \
  -DWITH_GTEST=OFF -DWITH_UNWIND=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$prefix/glog-build" >/dev/null
cmake --install "$prefix/glog-build" >/dev/null
rm -rf "$prefix/glog-build"
touch "$prefix/.done"
