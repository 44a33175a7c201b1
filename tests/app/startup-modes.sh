#!/usr/bin/env bash
# The modes that only print answer without a display, in the language and the pseudo-language
# chosen in the settings, whatever LANG says, and leave nothing behind. Arguments that can't be
# understood and a missing display are said in words, never with a crash.
set -u
app="$1"
config="$(mktemp -d)"; tmp="$(mktemp -d)"; trap 'rm -rf "$config" "$tmp"' EXIT
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$config" TMPDIR="$tmp" LANG=C.UTF-8 \
            LANGUAGE=en timeout 20 "$app" "$@"; }
run_on_screen() { env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$config" TMPDIR="$tmp" LANG=C.UTF-8 LANGUAGE=en \
                      QT_QPA_PLATFORM=offscreen timeout 20 "$app" "$@"; }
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
-h|  -h, --help
/a --help|varomel \[OPTION\]… \[--\] \[FOLDER\] \[FOLDER\]
--version|Varomel [0-9]+\.[0-9]+\.[0-9]+.*
--self-test --print-shortcuts|# Varomel Keyboard Shortcuts
--showcase --help|  --version
CASES
# An option nobody knows, or a value its option doesn't take, is said with the usage and exit
# status 2, with a display or without one, before any window opens.
while IFS='|' read -r arguments expected; do
  for platform in none offscreen; do
    if [ "$platform" = none ]; then out="$(run $arguments 2>&1 >/dev/null)"; code=$?
    else out="$(run_on_screen $arguments 2>&1 >/dev/null)"; code=$?; fi
    [ "$code" -eq 2 ] || problem "$arguments ($platform): exit status $code, not 2"
    printf '%s\n' "$out" | grep -qxF -- "$expected" || problem "$arguments ($platform): no line \"$expected\""
    printf '%s\n' "$out" | grep -qxF -- "  --layout-direction=ltr|rtl" || problem "$arguments ($platform): no usage"
  done
done <<'CASES'
--bogus|varomel: Unknown option “--bogus”.
/tmp -x|varomel: Unknown option “-x”.
--layout-direction=up|varomel: --layout-direction takes ltr or rtl, not “up”.
--layout-direction|varomel: --layout-direction needs a value.
-platform|varomel: -platform needs a value.
--version --bogus|varomel: Unknown option “--bogus”.
/a /b /c|varomel: Only two folders can be opened, one in each pane; “/c” is a third.
/a -- -x -y|varomel: Only two folders can be opened, one in each pane; “-y” is a third.
CASES

# Without a display a window can't start: one line says so, and the exit status is 1. After "--"
# an argument that looks like an option is a folder, so the window is what is asked for.
for arguments in "" "-- --help" "-- -x -reverse"; do
  out="$(run $arguments 2>&1)"; code=$?
  [ "$code" -eq 1 ] || problem "no display ($arguments): exit status $code, not 1"
  [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] && printf '%s\n' "$out" | grep -q '^varomel: There is no display' ||
    problem "no display ($arguments): not one line saying so: $(printf '%s' "$out" | head -n 3)"
done

[ -z "$(ls -A "$tmp")" ] || problem "left behind in the temporary folder: $(ls -A "$tmp" | tr '\n' ' ')"
[ "$status" -eq 0 ] && echo "the command-line modes follow the settings, print without a display and leave nothing"
exit "$status"
