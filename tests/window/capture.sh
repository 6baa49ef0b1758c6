#!/usr/bin/env bash
# Runs inside an X server of its own (xvfb-run): starts Orvelo on a home, waits until it has logged
# the map's region, waits for the screen to settle (the zoom animates), takes a screenshot of the
# whole screen, then ends the application and records its exit status. The end comes as SIGTERM,
# which SDL turns into the same quit event as closing the last window.
#
#   capture.sh <Orvelo executable> <home> <out dir>
# writes <out>/stderr.txt, <out>/screen.ppm (when the region was logged) and <out>/status (the
# exit status, or "hung").
set -uo pipefail
app=$1 home=$2 out=$3
mkdir -p "$out"

# SDL_VIDEODRIVER set explicitly: otherwise SDL may settle silently on a driver that shows nothing.
SDL_VIDEODRIVER=x11 ORVELO_HOME=$home "$app" 2>"$out/stderr.txt" &
pid=$!

region_logged() { [ "$(grep -cE '^-?[0-9]+\.[0-9]{4}, -?[0-9]+\.[0-9]{4}' "$out/stderr.txt")" -ge 2 ]; }
for _ in $(seq 600); do # 60 seconds
  region_logged && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done

if region_logged && kill -0 "$pid" 2>/dev/null; then
  # Settled when two screenshots a moment apart are the same.
  import -window root -depth 8 ppm:"$out/screen.ppm"
  for _ in $(seq 40); do
    sleep 0.25
    import -window root -depth 8 ppm:"$out/next.ppm"
    cmp -s "$out/screen.ppm" "$out/next.ppm" && break
    mv "$out/next.ppm" "$out/screen.ppm"
  done
  rm -f "$out/next.ppm"
fi

kill -TERM "$pid" 2>/dev/null
# The end waits for the scan's thread; give it a while before calling it a hang.
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  kill -KILL "$pid"
  echo "hung" >"$out/status"
  exit 0
fi
wait "$pid"
echo $? >"$out/status"
