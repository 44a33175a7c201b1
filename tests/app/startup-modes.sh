#!/usr/bin/env bash
# The command-line modes answer without a display: --showcase (not built yet) says so in one line
# and exits 2 at once; --print-shortcuts prints in the language and the pseudo-language chosen in
# the settings, whatever LANG says.
set -u
app="$1"
config="$(mktemp -d)"; trap 'rm -rf "$config"' EXIT
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$config" LANG=C.UTF-8 LANGUAGE=en \
            timeout 20 "$app" "$@"; }
status=0
for mode in --showcase; do
  err="$(run "$mode" 2>&1 >/dev/null)"; code=$?
  [ "$code" -eq 2 ] || { echo "$mode: exit status $code, expected 2"; status=1; }
  [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] && [ -n "$err" ] || { echo "$mode: expected one line, got: $err"; status=1; }
done

mkdir -p "$config/varomel"
printf '[General]\ninterfaceLanguages=de\n' > "$config/varomel/varomel.ini"
run --print-shortcuts | grep -q '^## Funktionstasten' || { echo "--print-shortcuts ignored the stored language"; status=1; }
printf '[General]\nVaromelPseudoLanguage=true\n' > "$config/varomel/varomel.ini"
run --print-shortcuts | grep -q '^## \[.*·\]$' || { echo "--print-shortcuts ignored the pseudo-language"; status=1; }
[ "$status" -eq 0 ] && echo "the command-line modes follow the settings and exit as they should"
exit "$status"
