#!/bin/sh
# Writes NAME.gz and NAME.br beside each file named, as a web server sends
# them to browsers that accept them (tools/web/serve.py, the web archive).
#   precompress.sh FILE...       (@LIST: the files named in LIST, a line each)
set -eu
files() {
  for arg in "$@"; do
    case $arg in @*) cat "${arg#@}" ;; *) printf '%s\n' "$arg" ;; esac
  done
}
files "$@" | while IFS= read -r file; do
  gzip -9 -n -c "$file" >"$file.gz.tmp"
  brotli -q 11 -c "$file" >"$file.br.tmp"
  mv "$file.gz.tmp" "$file.gz"
  mv "$file.br.tmp" "$file.br"
done
