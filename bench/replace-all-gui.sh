#!/usr/bin/env bash
# replace-all-gui.sh EDITOR [FILE]: Replace All "function" -> "FUNC" (case ignored, as both find
# panels start) in a copy of FILE (typescript.js of node-typescript unless given), in the real
# window of EDITOR: "quorvel" (the built bundle, or $QV_EXE) or "geany" (a peer editor from Debian,
# for the figure beside ours). Each run has its own X server, window manager, session bus and home;
# keys go in as a person types them. Prints the milliseconds from the Replace All key to the
# window's title marked changed, then saves and prints how many occurrences the file holds.
set -u
which=${1:?quorvel or geany}
src=${2:-/usr/share/nodejs/typescript/lib/typescript.js}
here=$(cd "$(dirname "$0")" && pwd)
exe=${QV_EXE:-$here/../build/Quorvel.app/Contents/MacOS/Quorvel}
work=$(mktemp -d "${TMPDIR:-/tmp}/replace-all-gui.XXXXXX")
trap 'kill $ob $xvfb 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
file=$work/$(basename "$src")
cp "$src" "$file"
for d in home config data state cache; do mkdir -p "$work/$d"; done
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state \
  XDG_CACHE_HOME=$work/cache
exec 4>"$work/display"
Xvfb -displayfd 4 -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -n1 "$work/display")
openbox >/dev/null 2>&1 &
ob=$!
sleep 0.5
dbus-run-session -- bash -c '
  which=$1 file=$2 work=$3 exe=$4
  name=$(basename "$file" | sed "s/\./\\\\./g")
  if [ "$which" = geany ]; then geany -i -c "$work/geany" "$file" >/dev/null 2>&1 &
  else "$exe" "$file" >/dev/null 2>&1 & fi
  pid=$!
  win=$(xdotool search --sync --onlyvisible --name "$name" | head -n1)
  xdotool windowactivate --sync "$win" >/dev/null 2>&1
  sleep 2  # the file opened and shown
  if [ "$which" = geany ]; then
    xdotool key --delay 80 ctrl+h; sleep 1
    xdotool type --delay 40 function; xdotool key --delay 80 Tab; xdotool type --delay 40 FUNC; sleep 0.5
    replaceAll=alt+i  # Replace All: In Document
  else
    xdotool key --delay 80 ctrl+f; sleep 1
    xdotool key ctrl+a; xdotool type --delay 40 function; xdotool key --delay 80 Tab ctrl+a
    xdotool type --delay 40 FUNC; sleep 0.5
    replaceAll=ctrl+alt+h
  fi
  t0=$(date +%s%N)
  xdotool key "$replaceAll"
  until xdotool getwindowname "$win" | grep -q "\*"; do sleep 0.005; done
  t1=$(date +%s%N)
  echo "$which: Replace All, from the key to the title marked changed: $(( (t1 - t0) / 1000000 )) ms"
  before=$(stat -c %Y.%s "$file")
  xdotool key --delay 80 Escape ctrl+s
  for _ in $(seq 300); do [ "$(stat -c %Y.%s "$file")" != "$before" ] && break; sleep 0.1; done
  sleep 0.5
  echo "$which: saved, $(grep -o FUNC "$file" | wc -l) FUNC and $(grep -oi function "$file" | wc -l) function in it"
  kill $pid; wait $pid 2>/dev/null
' _ "$which" "$file" "$work" "$exe" 2>/dev/null
