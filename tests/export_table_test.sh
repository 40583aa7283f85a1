#!/bin/bash
# kolo.exe and kolo.dll of both cross builds export exactly the six host
# functions under their plain C names (no @N, no leading underscore), and the
# DLL needs no DLL beside it but the system's.
# Usage: export_table_test.sh WIN64_BUILD_DIR WIN32_BUILD_DIR
set -u
expected='kolo_add_life kolo_get_fps kolo_run kolo_set_fps kolo_start kolo_stop'
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# exported_names FILE: the names of the export table, sorted, on one line.
exported_names() {
  objdump -p "$1" | awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && NF == 0 { on = 0 }
    on { print $NF }' | sort | tr '\n' ' ' | sed 's/ $//'
}

check() {
  local dir=$1 format=$2 file names
  for file in "$dir/kolo.exe" "$dir/kolo.dll"; do
    if [ ! -f "$file" ]; then fail "$file is missing: build the presets first"; continue; fi
    objdump -f "$file" | grep -q "file format $format\$" || fail "$file is not $format"
    names=$(exported_names "$file")
    [ "$names" = "$expected" ] || fail "$file exports '$names'"
  done
  if [ -f "$dir/kolo.dll" ]; then
    local imports
    imports=$(objdump -p "$dir/kolo.dll" | awk '/DLL Name:/ { print $3 }' | grep -iv -E \
      '^(kernel32|user32|gdi32|winmm|ole32|shell32|advapi32|msvcrt|api-ms-win-.*)\.dll$')
    [ -z "$imports" ] || fail "$dir/kolo.dll needs $(echo $imports)"
  fi
}

check "$1" pei-x86-64
check "$2" pei-i386
[ "$failures" = 0 ] || exit 1
echo "kolo.exe and kolo.dll, x86_64 and i686: $expected"
