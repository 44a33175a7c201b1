#!/usr/bin/env bash
# --print-shortcuts answers without a display, in the language and the pseudo-language chosen in
# the settings, whatever LANG says.
set -u
app="$1"
config="$(mktemp -d)"; trap 'rm -rf "$config"' EXIT
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$config" LANG=C.UTF-8 LANGUAGE=en \
            timeout 20 "$app" "$@"; }
status=0
mkdir -p "$config/varomel"
printf '[General]\ninterfaceLanguages=de\n' > "$config/varomel/varomel.ini"
run --print-shortcuts | grep -q '^## Funktionstasten' || { echo "--print-shortcuts ignored the stored language"; status=1; }
printf '[General]\nVaromelPseudoLanguage=true\n' > "$config/varomel/varomel.ini"
run --print-shortcuts | grep -q '^## \[.*·\]$' || { echo "--print-shortcuts ignored the pseudo-language"; status=1; }
[ "$status" -eq 0 ] && echo "the command-line modes follow the settings and exit as they should"
exit "$status"
