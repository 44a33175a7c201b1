#!/usr/bin/env bash
# Runs `varomel --showcase` headless on a 1920×1080 screen and looks at what it leaves.
#   showcase.sh APP ltr     English, no folder given (a new one in TMPDIR), with the sidebar and the
#                           Ask video: every scene's light and dark image, the video's frames with
#                           their holds; the user's settings and Trash untouched; nothing else left
#                           in TMPDIR
#   showcase.sh APP rtl     Hebrew, right to left, into a relative folder named in Hebrew
#   showcase.sh APP faults  no main window, a scene whose window never opens, an output folder that
#                           is a file: each one line and exit 1, nothing left behind
set -u
app="$1"; mode="$2"
work="$(mktemp -d)"; trap 'chmod -R u+rwX "$work" 2>/dev/null; rm -rf "$work"' EXIT
printf '{"screens":[{"name":"showcase","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]}\n' \
  > "$work/screen.json"
export QT_QPA_PLATFORM="offscreen:configfile=$work/screen.json"
unset LANGUAGE LC_ALL LC_MESSAGES VAROMEL_SHOWCASE_FAULT
export TMPDIR="$work/tmp"; mkdir "$TMPDIR"
status=0
problem() { echo "$*"; status=1; }

# run LANG ARGUMENTS… (environment settings may come first, as NAME=VALUE)
run() {
  local lang="$1"; shift
  local started=$SECONDS
  (cd "$work" && timeout 300 env LANG="$lang" "$@") > "$work/stdout" 2> "$work/stderr"
  code=$?
  echo "showcase run ($lang): exit status $code after $((SECONDS - started)) s"
}

# The scenes with the size of their pictures ("-" where the window decides).
scenes="main-window:1280x760 breakdown:1280x760 batch-rename-dates:820x480 conflict-dialog:- viewer:820x460
        sync-preview:900x520 ask-plan:1280x760 ask-answer:1280x760"

# expect_images FOLDER: exactly the light and dark picture of every scene, of its size, the two
# differing.
expect_images() {
  local found
  found="$(python3 - "$1" $scenes <<'PY'
import json, os, struct, sys
out, scenes = sys.argv[1], [s.split(":") for s in sys.argv[2:]]
expected = set()
def size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return "%dx%d" % struct.unpack(">II", head[16:24]) if head[:8] == b"\x89PNG\r\n\x1a\n" else "not a PNG"
for scene, wanted in scenes:
    files = {p: os.path.join(out, "%s-%s.png" % (scene, p)) for p in ("light", "dark")}
    expected.update(os.path.basename(f) for f in files.values())
    if not all(os.path.isfile(f) and os.path.getsize(f) > 0 for f in files.values()):
        print("%s: a picture is missing or empty" % scene)
        continue
    sizes = {p: size(f) for p, f in files.items()}
    if sizes["light"] != sizes["dark"]:
        print("%s: light is %s, dark %s" % (scene, sizes["light"], sizes["dark"]))
    if wanted != "-" and sizes["light"] != wanted:
        print("%s: %s, expected %s" % (scene, sizes["light"], wanted))
    if open(files["light"], "rb").read() == open(files["dark"], "rb").read():
        print("%s: light and dark are the same picture" % scene)
if os.path.isdir(os.path.join(out, "ask-video")):
    expected.add("ask-video")
    video = os.path.join(out, "ask-video")
    holds = json.load(open(os.path.join(video, "frames.json")))
    wanted = [1.2] + [0.045] * 63 + [0.6, 3.2, 2.6, 2.2] + [0.045] * 35 + [0.5, 3.6, 0.8]
    if holds != wanted:
        print("ask-video: holds %s" % holds)
    frames = sorted(f for f in os.listdir(video) if f != "frames.json")
    if frames != ["%04d.png" % i for i in range(len(holds))]:
        print("ask-video: the frames are not one for each hold, in order: %s" % frames)
    sizes = set(size(os.path.join(video, f)) for f in frames)
    if sizes != {"1280x760"}:
        print("ask-video: frames of %s" % sizes)
extra = sorted(set(os.listdir(out)) - expected)
if extra:
    print("the output folder also holds: %s" % ", ".join(extra))
PY
)"
  [ -z "$found" ] || problem "$found"
}

fingerprint() { (cd "$1" && find . -printf '%p %y %s %m %T@\n' | LC_ALL=C sort && find . -type f -exec sha256sum {} + | LC_ALL=C sort); }

case "$mode" in
ltr)
  home="$work/home"
  mkdir -p "$home/.config/varomel" "$home/.local/share/Trash/files" "$home/.local/share/Trash/info"
  printf '[General]\nshowHiddenFiles=true\ndirectoriesFirst=false\nshowFunctionKeyBar=false\n' > "$home/.config/varomel/varomel.ini"
  printf 'kept\n' > "$home/.local/share/Trash/files/kept.txt"
  printf '[Trash Info]\nPath=/tmp/kept.txt\nDeletionDate=2026-01-01T00:00:00\n' > "$home/.local/share/Trash/info/kept.txt.trashinfo"
  before="$(fingerprint "$home")"
  run C.UTF-8 HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    "$app" --showcase --with-sidebar --with-video
  [ "$code" -eq 0 ] || problem "exit status $code, expected 0"
  out="$(ls -d "$TMPDIR"/VaromelShowcase-* 2>/dev/null | head -n 1)"
  [ -n "$out" ] || problem "no VaromelShowcase-… folder in the temporary folder"
  [ "$(cat "$work/stdout")" = "Showcase snapshots written to $out" ] || problem "stdout: $(cat "$work/stdout")"
  [ -f "$out/ask-video/frames.json" ] || problem "no Ask video"
  [ -n "$out" ] && expect_images "$out"
  [ "$(ls -A "$TMPDIR")" = "$(basename "$out")" ] || problem "left in the temporary folder: $(ls -A "$TMPDIR" | tr '\n' ' ')"
  [ "$(fingerprint "$home")" = "$before" ] || problem "the run changed the user's home: $(diff <(echo "$before") <(fingerprint "$home"))"
  ;;
rtl)
  out="צילומי מסך"
  run he_IL.UTF-8 "$app" --showcase "$out"
  [ "$code" -eq 0 ] || problem "exit status $code, expected 0"
  [ "$(cat "$work/stdout")" = "Showcase snapshots written to $work/$out" ] || problem "stdout: $(cat "$work/stdout")"
  expect_images "$work/$out"
  [ -z "$(ls -A "$TMPDIR")" ] || problem "left in the temporary folder: $(ls -A "$TMPDIR" | tr '\n' ' ')"
  ;;
faults)
  run C.UTF-8 VAROMEL_SHOWCASE_FAULT=no-main-window "$app" --showcase "$work/none"
  [ "$code" -eq 1 ] || problem "no main window: exit status $code, expected 1"
  [ "$(cat "$work/stdout")" = "Showcase failed: no main window" ] || problem "no main window: stdout: $(cat "$work/stdout")"
  [ -z "$(ls -A "$TMPDIR")" ] || problem "no main window: left in the temporary folder: $(ls -A "$TMPDIR" | tr '\n' ' ')"

  run C.UTF-8 VAROMEL_SHOWCASE_FAULT=no-viewer "$app" --showcase "$work/partial"
  [ "$code" -eq 1 ] || problem "no viewer: exit status $code, expected 1"
  grep -qx 'Showcase failed: viewer: the viewer of .*Release Notes.txt did not open' "$work/stdout" ||
    problem "no viewer: stdout: $(cat "$work/stdout")"
  [ "$(wc -l < "$work/stdout")" -eq 1 ] || problem "no viewer: more than one line"
  for shot in main-window breakdown batch-rename-dates conflict-dialog; do
    [ -s "$work/partial/$shot-dark.png" ] || problem "no viewer: the pictures taken before it are gone ($shot)"
  done
  [ -e "$work/partial/viewer-light.png" ] && problem "no viewer: a picture of the viewer scene"
  [ -z "$(ls -A "$TMPDIR")" ] || problem "no viewer: left in the temporary folder: $(ls -A "$TMPDIR" | tr '\n' ' ')"

  printf 'not a folder' > "$work/file"
  run C.UTF-8 "$app" --showcase "$work/file"
  [ "$code" -eq 1 ] || problem "output is a file: exit status $code, expected 1"
  grep -qx "Showcase failed: the output folder $work/file is not a folder" "$work/stdout" ||
    problem "output is a file: stdout: $(cat "$work/stdout")"
  [ "$(cat "$work/file")" = "not a folder" ] || problem "output is a file: the file was changed"
  ;;
*) problem "unknown mode $mode" ;;
esac
[ "$status" -eq 0 ] || { echo "--- stdout"; cat "$work/stdout"; echo "--- stderr"; tail -n 30 "$work/stderr"; }
exit "$status"
