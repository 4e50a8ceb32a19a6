#!/usr/bin/env bash
# Shows the tray icon as a StatusNotifierItem panel draws it: lxqt-panel at
# 24 and 48 px, the icon in colour and in black and white, side by side at
# four times their size (no smoothing), so a blurred or tiny icon shows.
# Needs a build (./dev build) and the test tools (./dev test installs them).
#   tools/tray-icons.sh [OUTPUT_PNG]   (default: tray-icons.png)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
out=$(readlink -f "${1:-tray-icons.png}")
exe=$(readlink -f "${SKELDRAKE_BUILD_DIR:-build}")/Skeldrake.app/bin/Skeldrake
[[ -x $exe ]] || { echo "tray-icons: build first (./dev build)" >&2; exit 1; }
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT

# shot SIZE ICON_SIZE COLOUR: one panel on a display and bus of its own.
shot() {
  local size=$1 icon=$2 colour=$3 home="$work/home-$1-$3" fifo="$work/fifo" number
  mkdir -p "$home/.config/lxqt" "$home/.config/Brackenfold"
  printf 'panels=panel1\n[panel1]\nplugins=statusnotifier\nposition=Top\npanelSize=%s\niconSize=%s\nbackground-color=#d8d8d8\n[statusnotifier]\ntype=statusnotifier\nalignment=Right\n' \
    "$size" "$icon" >"$home/.config/lxqt/panel.conf"
  printf 'X=-1\nY=-1\nW=680\nH=450\nShowOnStart=False\nAutoStart=False\nColourIcon=%s\nFilter=0\nIdx=-1\nPrint=0\n' \
    "$colour" >"$home/.config/Brackenfold/Skeldrake.prefs"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 320x80x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
  local xvfb=$!
  read -r -t 20 number <"$fifo"
  rm -f "$fifo"
  (
    export DISPLAY=":$number" HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
    exec dbus-run-session -- bash -c '
      lxqt-panel >/dev/null 2>&1 & sleep 2
      QT_QPA_PLATFORM=xcb "$0" >/dev/null 2>&1 & sleep 3
      import -window root -crop 80x${1}+240+0 +repage "$2"
      kill %2 %1' "$exe" "$size" "$work/$size-$colour.png"
  )
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null || true
}

shot 24 22 True; shot 24 22 False; shot 48 32 True; shot 48 32 False
convert "$work/24-True.png" "$work/24-False.png" +append "$work/24.png"
convert "$work/48-True.png" "$work/48-False.png" +append "$work/48.png"
convert "$work/24.png" "$work/48.png" -background grey50 -gravity west -append -filter point -resize 400% "$out"
echo "tray-icons: $out"
