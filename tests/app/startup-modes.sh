#!/usr/bin/env bash
# The modes that only print answer without a display, in the language and the pseudo-language
# chosen in the settings, whatever LANG says, and leave nothing behind.
set -u
app="$1"
config="$(mktemp -d)"; tmp="$(mktemp -d)"; trap 'rm -rf "$config" "$tmp"' EXIT
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$config" TMPDIR="$tmp" LANG=C.UTF-8 \
            LANGUAGE=en timeout 20 "$app" "$@"; }
status=0
problem() { echo "$1"; status=1; }
mkdir -p "$config/varomel"
printf '[General]\ninterfaceLanguages=de\n' > "$config/varomel/varomel.ini"
run --print-shortcuts | grep -q '^## Funktionstasten' || problem "--print-shortcuts ignored the stored language"
printf '[General]\nVaromelPseudoLanguage=true\n' > "$config/varomel/varomel.ini"
run --print-shortcuts | grep -q '^## \[.*·\]$' || problem "--print-shortcuts ignored the pseudo-language"
rm "$config/varomel/varomel.ini"

# Each line: the arguments, then a pattern of a whole line the output must hold.
while IFS='|' read -r arguments expected; do
  out="$(run $arguments 2>&1)"; code=$?
  [ "$code" -eq 0 ] || problem "$arguments: exit status $code ($(printf '%s' "$out" | head -n 2))"
  printf '%s\n' "$out" | grep -qxE -- "$expected" || problem "$arguments: no line \"$expected\""
done <<'CASES'
--help|  --print-shortcuts
--version|Varomel [0-9]+\.[0-9]+\.[0-9]+.*
--self-test --print-shortcuts|# Varomel Keyboard Shortcuts
--showcase --help|  --version
CASES
[ -z "$(ls -A "$tmp")" ] || problem "left behind in the temporary folder: $(ls -A "$tmp" | tr '\n' ' ')"
[ "$status" -eq 0 ] && echo "the command-line modes follow the settings, print without a display and leave nothing"
exit "$status"
