#!/usr/bin/env bash
# --print-shortcuts needs no display: it prints the catalogue, the same bytes wherever the program
# lies, and exits 0.
set -u
app="$1"; document="$2"
out="$(mktemp)"; trap 'rm -f "$out"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LANGUAGE=en "$app" --print-shortcuts > "$out"
status=$?
[ "$status" -eq 0 ] || { echo "exit status $status"; exit 1; }
diff -u "$document" "$out" || { echo "differs from $document"; exit 1; }
echo "printed the catalogue"
