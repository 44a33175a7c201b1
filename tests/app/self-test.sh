#!/usr/bin/env bash
# Runs the application's own UI self-test headless on a 1920×1080 screen and reads its report.
#   self-test.sh APP ltr     English, left to right; the user's settings file and Trash stay byte
#                            for byte as they were
#   self-test.sh APP rtl     Hebrew, right to left, into a report folder whose name holds blanks,
#                            Hebrew and a byte that is not UTF-8
#   self-test.sh APP faults  each planted fault fails the run with its own FAIL line; an option
#                            after --self-test is no report folder
#   self-test.sh APP sandbox English, in the sandbox mode (FLATPAK_ID set): the sandbox checks pass
#                            or say in one SKIP line why they could not run, and neither the
#                            user's home nor / changes
# Where this process may mount, the runs also pull a volume from under a pane
# (VAROMEL_VOLUME_TESTS=1); nothing may stay mounted.
set -u
app="$1"; mode="$2"
# The sandbox checks need a folder the process may not read, which only an ordinary user meets:
# run as the superuser, that run becomes "nobody", in a folder of its own under /tmp (the test
# run's folder is closed to others).
as_user=()
if [ "$mode" = sandbox ] && [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  work="$(mktemp -d /tmp/varomel-sandbox-test.XXXXXX)" && chmod 0755 "$work"
else
  work="$(mktemp -d)"
fi
trap 'chmod -R u+rwX "$work" 2>/dev/null; rm -rf "$work"' EXIT
printf '{"screens":[{"name":"self-test","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]}\n' \
  > "$work/screen.json"
export QT_QPA_PLATFORM="offscreen:configfile=$work/screen.json"
unset LANGUAGE LC_ALL LC_MESSAGES VAROMEL_SELF_TEST_FAULT VAROMEL_VOLUME_TESTS
status=0
problem() { echo "$*"; status=1; }

# The ejected-volume checks mount a volume of their own; they run only where this process may mount.
mkdir "$work/probe"
if mount -t tmpfs -o size=64k varomel-probe "$work/probe" 2>/dev/null; then
  umount "$work/probe" && export VAROMEL_VOLUME_TESTS=1
fi
# still_mounted: the mounts the run left under its folder.
still_mounted() { grep -F " $work/" /proc/self/mountinfo; }

# run LANG ARGUMENTS… (environment settings may come first, as NAME=VALUE)
run() {
  local lang="$1"; shift
  local started=$SECONDS
  timeout 600 env LANG="$lang" "$@" > "$work/stdout" 2> "$work/stderr"
  code=$?
  echo "self-test run ($lang): exit status $code after $((SECONDS - started)) s"
}

# expect_clean REPORT [on]: a finished report with no failed check, run outside a sandbox (or in one).
expect_clean() {
  local report="$1" sandbox="${2:-off}"
  [ -f "$report" ] || { problem "no report at $report"; cat "$work/stderr"; return; }
  [ "$code" -eq 0 ] || problem "exit status $code, expected 0"
  grep -q '^FAIL' "$report" && problem "failed checks:" && grep '^FAIL' "$report"
  tail -n 1 "$report" | grep -Eq '^[1-9][0-9]* passed, 0 failed' || problem "summary: $(tail -n 1 "$report")"
  [ "$(tail -c 1 "$report" | od -An -c | tr -d ' ')" != '\n' ] || problem "the report file ends with a line feed"
  grep -q "^Sandbox: $sandbox\$" "$report" || problem "no line 'Sandbox: $sandbox'"
  cmp -s <(cat "$report"; echo) "$work/stdout" || problem "the printed report differs from the file"
}

fingerprint() { (cd "$1" && find . -printf '%p %y %s %m %T@\n' | LC_ALL=C sort && find . -type f -exec sha256sum {} + | LC_ALL=C sort); }

case "$mode" in
ltr)
  home="$work/home"
  mkdir -p "$home/.config/varomel" "$home/.local/share/Trash/files" "$home/.local/share/Trash/info"
  printf '[General]\nshowHiddenFiles=true\ndirectoriesFirst=false\n' > "$home/.config/varomel/varomel.ini"
  printf 'kept\n' > "$home/.local/share/Trash/files/kept.txt"
  printf '[Trash Info]\nPath=/tmp/kept.txt\nDeletionDate=2026-01-01T00:00:00\n' > "$home/.local/share/Trash/info/kept.txt.trashinfo"
  before="$(fingerprint "$home")"
  mkdir "$work/tmp"
  run C.UTF-8 HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" TMPDIR="$work/tmp" \
    "$app" --self-test "$work/report"
  expect_clean "$work/report/self-test-report.txt"
  grep -q '^PASS  left-to-right: the first (left) pane is drawn on the left$' "$work/report/self-test-report.txt" ||
    problem "no left-to-right layout check passed"
  [ "$(fingerprint "$home")" = "$before" ] || problem "the run changed the user's home: $(diff <(echo "$before") <(fingerprint "$home"))"
  [ -z "$(ls -A "$work/tmp")" ] || problem "the run left behind: $(ls -A "$work/tmp")"
  [ -z "$(still_mounted)" ] || problem "the run left mounted: $(still_mounted)"
  ;;
rtl)
  out="$work/דוח בדיקה "$'\xff'
  run he_IL.UTF-8 "$app" --self-test "$out"
  expect_clean "$out/self-test-report.txt"
  grep -q '^PASS  right-to-left: the first (left) pane is drawn on the right$' "$out/self-test-report.txt" ||
    problem "no right-to-left layout check passed"
  for shot in snapshot-light.png snapshot-dark.png snapshot-conflict.png snapshot-copy-dialog.png \
              snapshot-breakdown-light.png snapshot-breakdown-dark.png snapshot-shortcuts-light.png \
              snapshot-shortcuts-dark.png snapshot-shortcuts-search.png snapshot-settings-light.png \
              snapshot-feedback-light.png snapshot-feedback-dark.png snapshot-ask-light.png snapshot-ask-dark.png \
              snapshot-ask-preview-light.png snapshot-ask-preview-dark.png snapshot-ask-scope-light.png \
              snapshot-ask-scope-dark.png; do [ -s "$out/$shot" ] || problem "no $shot"; done
  ;;
faults)
  # Every planted fault runs at once, each in a folder of its own ($work/NAME: report/, stdout,
  # stderr, tmp/ as its TMPDIR, status): the runs mostly wait on the application, so together they
  # take about as long as the slowest one.
  # start NAME ARGUMENTS…: runs the application with the fault NAME planted, in the background.
  start() {
    local name="$1"; shift
    mkdir -p "$work/$name/tmp"
    (
      started=$SECONDS
      timeout -k 10 600 env LANG=C.UTF-8 TMPDIR="$work/$name/tmp" VAROMEL_SELF_TEST_FAULT="$name" "$app" "$@" \
        > "$work/$name/stdout" 2> "$work/$name/stderr"
      echo "$? $((SECONDS - started))" > "$work/$name/status"
    ) &
  }
  # finished NAME: sets code and report for the run NAME, and checks what every run must leave: a
  # status of its own (no time-out), a report that ends with its summary, no throw-away home.
  finished() {
    local name="$1" seconds=?
    code=none; read -r code seconds < "$work/$name/status"
    echo "self-test run ($name): exit status $code after $seconds s"
    report="$work/$name/report/self-test-report.txt"
    [ "$name" = no-main-window ] && report="$(ls "$work/$name/tmp"/VaromelSelfTest-*/self-test-report.txt 2>/dev/null | head -n 1)"
    [ "$code" = 1 ] || problem "$name: exit status $code, expected 1"
    [ -n "$report" ] && [ -f "$report" ] || { problem "$name: no report"; report=/dev/null; return; }
    tail -n 1 "$report" | grep -Eq '^[0-9]+ passed, [1-9][0-9]* failed(, [0-9]+ skipped)?$' ||
      problem "$name: the report ends without its summary: $(tail -n 1 "$report")"
    [ -z "$(ls -d "$work/$name/tmp"/varomel-self-test-home.* 2>/dev/null)" ] || problem "$name: the throw-away home was left"
  }
  # fault name, the start of the FAIL line it must give (a pattern)
  faults=("folders-after-files|Folders first, natural name order"
          "replace-deletes|Replace moves the old file to the Trash$"
          "favorites-reorder-keeps-order|Dragging a favorite reorders the list"
          "sync-copies-unchecked-row|Only the checked rows were synced"
          "duplicate-in-active-pane|Duplicate acts on the pane it is given, not the active one"
          "feedback-extra-key|Only the report, its images, the versions and a random install ID are sent"
          "ask-body-loses-selection|Ask sends both panes and the selection$")
  for fault in "${faults[@]}"; do start "${fault%%|*}" --self-test "$work/${fault%%|*}/report"; done
  # The safety nets: a dialog nobody answers is closed and the run goes on; a UI thread that
  # stops turning is caught by the watchdog (its limit cut to 5 s by this fault).
  start unanswered-dialog --self-test "$work/unanswered-dialog/report"
  start stalled-ui --self-test "$work/stalled-ui/report"
  # An option after --self-test is no report folder: the report goes to a new folder in TMPDIR.
  start no-main-window --self-test --layout-direction=ltr
  wait

  for fault in "${faults[@]}"; do
    finished "${fault%%|*}"
    grep -q "^FAIL  ${fault#*|}" "$report" || problem "${fault%%|*}: no FAIL line"
  done

  finished unanswered-dialog
  grep -qx 'FAIL  A dialog that nobody answers was shown, and closed (“Keep the changes?”)' "$report" ||
    problem "unanswered dialog: no FAIL line"
  # Closed, with the window under it active again, so that the keys after it reach the panes.
  grep -qx 'PASS  Left pane active with keyboard focus' "$report" || problem "unanswered dialog: the window stayed inactive"
  grep -q '^FAIL  Self-test aborted' "$report" && problem "unanswered dialog: the run was cut short"
  [ -s "$work/unanswered-dialog/report/snapshot-dark.png" ] || problem "unanswered dialog: the run did not reach its end"

  finished stalled-ui
  # The lines recorded before the stall are kept, and the report is printed as it is written.
  grep -Eqx '(PASS|FAIL)  Both panes load their folders' "$report" || problem "stalled UI: the lines before the stall are lost"
  grep -qx 'FAIL  Self-test aborted: the application stopped responding for 5 seconds' "$report" ||
    problem "stalled UI: no FAIL line"
  cmp -s <(cat "$report"; echo) "$work/stalled-ui/stdout" || problem "stalled UI: the printed report differs from the file"

  finished no-main-window
  grep -q '^FAIL  Self-test aborted: no main window$' "$report" || problem "no main window: no FAIL line"
  grep -q "Self-test report folder: $(dirname "$report")" "$work/no-main-window/stderr" ||
    problem "the report folder was not named"
  [ "$status" -eq 0 ] || for run in "$work"/*/status; do
    echo "--- $(dirname "$run") stdout"; tail -n 20 "$(dirname "$run")/stdout"
    echo "--- stderr"; tail -n 10 "$(dirname "$run")/stderr"
  done
  ;;
sandbox)
  # As "nobody", with a copy of the program and of the fonts' settings where their folders are
  # closed to others.
  if [ ${#as_user[@]} -gt 0 ]; then
    mkdir -m 0700 "$work/runtime" "$work/cache"
    if ! "${as_user[@]}" test -x "$app"; then cp "$app" "$work/varomel"; app="$work/varomel"; fi
    if [ -n "${FONTCONFIG_FILE:-}" ] && ! "${as_user[@]}" test -r "$FONTCONFIG_FILE"; then
      cp -r "$(dirname "$FONTCONFIG_FILE")" "$work/fonts"
      export FONTCONFIG_FILE="$work/fonts/$(basename "$FONTCONFIG_FILE")"
    fi
    export XDG_RUNTIME_DIR="$work/runtime" XDG_CACHE_HOME="$work/cache"
    unset VAROMEL_VOLUME_TESTS  # an ordinary user may not mount
  fi
  home="$work/home"
  mkdir -p "$home/Documents"
  printf 'kept\n' > "$home/Documents/kept.txt"
  mkdir "$work/tmp"
  [ ${#as_user[@]} -eq 0 ] || chown -R 65534:65534 "$work"
  before="$(fingerprint "$home")"
  root_before="$(ls -A /)"
  run C.UTF-8 HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" TMPDIR="$work/tmp" \
    FLATPAK_ID=org.example.VaromelSelfTest "${as_user[@]}" "$app" --self-test "$work/report"
  report="$work/report/self-test-report.txt"
  expect_clean "$report" on
  checks="$(grep -c '^PASS  Sandbox: ' "$report")"; skips="$(grep -c '^SKIP  Sandbox: ' "$report")"
  { [ "$checks" -eq 3 ] && [ "$skips" -eq 0 ]; } || { [ "$checks" -eq 0 ] && [ "$skips" -eq 1 ] && [ ${#as_user[@]} -eq 0 ]; } ||
    problem "the sandbox checks neither passed nor said why they were skipped: $(grep 'Sandbox: ' "$report")"
  [ "$(fingerprint "$home")" = "$before" ] || problem "the run changed the user's home: $(diff <(echo "$before") <(fingerprint "$home"))"
  [ "$(ls -A /)" = "$root_before" ] || problem "the run changed /: $(diff <(echo "$root_before") <(ls -A /))"
  [ -z "$(ls -A "$work/tmp")" ] || problem "the run left behind: $(ls -A "$work/tmp")"
  ;;
*) problem "unknown mode $mode" ;;
esac
[ "$status" -eq 0 ] || [ ! -f "$work/stdout" ] || { echo "--- stdout"; cat "$work/stdout"; echo "--- stderr"; tail -n 30 "$work/stderr"; }
exit "$status"
