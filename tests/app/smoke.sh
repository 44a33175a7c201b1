#!/usr/bin/env bash
# Starts the app headless, asks it to quit the way a desktop session does (SIGTERM) and
# expects a normal exit with status 0.
set -u
app="$1"
export QT_QPA_PLATFORM=offscreen
"$app" &
pid=$!
# Give it time to open its window; a crash at start-up shows as an early exit.
for _ in $(seq 1 30); do
  sleep 0.1
  kill -0 "$pid" 2>/dev/null || break
done
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"; echo "varomel exited early with status $?"; exit 1
fi
kill -TERM "$pid"
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  kill -KILL "$pid"; echo "varomel did not quit when asked"; exit 1
fi
wait "$pid"
status=$?
[ "$status" -eq 0 ] || { echo "varomel exited with status $status"; exit 1; }
echo "varomel started and quit normally"
