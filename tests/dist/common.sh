# Shared by the archive tests: where the archives are and what each holds.
set -u
KOLO_ROOT=${KOLO_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
: "${KOLO_VERSION:?the tests get the project version from CTest}"

fail() { echo "FAIL: $*" >&2; exit 1; }

# The entries of every archive, in their order.
dist_entries() { echo README.txt THIRD-PARTY-NOTICES.txt kolo.exe kolo.dll stackle.exe; }

# dist_unpack ARCH: unpacks dist/kolo-<version>-ARCH.zip into a new temporary
# folder and prints its path.
dist_unpack() {
  local archive=$KOLO_ROOT/dist/kolo-$KOLO_VERSION-$1.zip folder
  [ -f "$archive" ] || fail "$archive is missing: run make dist"
  folder=$(mktemp -d)
  unzip -q "$archive" -d "$folder" || fail "cannot unpack $archive"
  echo "$folder"
}
