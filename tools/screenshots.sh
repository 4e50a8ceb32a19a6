#!/usr/bin/env bash
# Makes the README's pictures from the real program: the main window at its
# first-start size with the shipped shortcuts, and the open tray menu.
# Needs a build (./dev build) and the test tools (./dev test installs them).
#   tools/screenshots.sh [OUTPUT_DIR]   (default: docs/)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
out=${1:-docs}
exe=${SKELDRAKE_BUILD_DIR:-build}/Skeldrake.app/bin/Skeldrake
[[ -x $exe ]] || { echo "screenshots: build first (./dev build)" >&2; exit 1; }
mkdir -p "$out"

home=$(mktemp -d)
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
xvfb=$!
read -r -t 20 number <"$fifo"
rm -f "$fifo"
export DISPLAY=":$number"
cleanup() {
  kill "${app:-}" "${tray:-}" "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

# A panel with a tray, and a light desktop behind the windows (set once a
# client stays connected: the server resets when its last client leaves).
trayer --edge top --align right --widthtype request --height 24 --transparent false --tint 0xf0f0f0 \
  >/dev/null 2>&1 &
tray=$!
sleep 1
xsetroot -solid '#d8dde3'

HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config "$exe" >/dev/null 2>&1 &
app=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^Skeldrake$' 2>/dev/null | head -1) && [[ -n $window ]] && break
  sleep 0.1
done
[[ -n $window ]] || { echo "screenshots: the window did not appear" >&2; exit 1; }
sleep 1

geometry() { xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
  /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}'; }
read -r x y w h < <(geometry "$window")

# Select a shortcut with notes, so the notes pane has something to show.
xdotool mousemove $((x + 200)) $((y + 165)) click 1
sleep 0.5
import -window root -crop "$((w + 24))x$((h + 24))+$((x - 12))+$((y - 12))" +repage "$out/main-window.png"

# The tray icon sits in the panel at the top right; a left click opens its menu.
xdotool mousemove 1266 12 click 1
sleep 0.8
import -window root -crop "420x240+860+0" +repage "$out/tray-menu.png"
echo "screenshots: $out/main-window.png $out/tray-menu.png"
