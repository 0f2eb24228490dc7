# Shared steps of the desktop scenario tests: the real program under a virtual X server with a
# window manager and a private session bus, in a scratch home, driven by real X input.
#
# A test is a bash script tests/desktop/<name>.sh that sources this file, calls desktop_start,
# and then uses the steps below. It exits 0 when everything held; `fail` ends it with a message.
# Every wait has a time limit (QV_WAIT seconds, 30 by default) and polls what it waits for.
#
# Set by CTest: QV_EXE (the bundle's executable), QV_SHOTS (where screenshots go).

set -u
QV_EXE=${QV_EXE:-build/Quorvel.app/Contents/MacOS/Quorvel}
QV_SHOTS=${QV_SHOTS:-build/desktop-shots}
QV_WAIT=${QV_WAIT:-30}
QV_TEST=$(basename "${0%.sh}")
QV_PID=""
QV_WINDOW=""
_qv_xvfb="" _qv_wm="" _qv_dbus=""

fail() {
  echo "FAIL [$QV_TEST]: $*" >&2
  if [ -n "${T:-}" ] && [ -s "$T/qv.log" ]; then echo "--- program output:" >&2; tail -n 40 "$T/qv.log" >&2; fi
  screenshot "failure" >/dev/null 2>&1
  exit 1
}
note() { echo "[$QV_TEST] $*"; }

_qv_cleanup() {
  [ -n "$QV_PID" ] && kill -9 "$QV_PID" 2>/dev/null
  [ -n "$_qv_wm" ] && kill "$_qv_wm" 2>/dev/null
  [ -n "$_qv_dbus" ] && kill "$_qv_dbus" 2>/dev/null
  [ -n "$_qv_xvfb" ] && kill "$_qv_xvfb" 2>/dev/null
  wait 2>/dev/null
  [ -n "${T:-}" ] && [ -z "${QV_KEEP:-}" ] && rm -rf "$T"
}

# desktop_start: a scratch home (T is its root; files of the test go in $T/files), a display of
# its own, openbox, a session bus. The program is not started yet.
desktop_start() {
  for tool in Xvfb xdotool xwininfo openbox dbus-daemon import convert; do
    command -v "$tool" >/dev/null || { echo "desktop test needs $tool (scripts/install-deps)" >&2; exit 1; }
  done
  [ -x "$QV_EXE" ] || { echo "no program at $QV_EXE" >&2; exit 1; }
  case "$QV_EXE" in /*) ;; *) QV_EXE="$PWD/$QV_EXE" ;; esac
  case "$QV_SHOTS" in /*) ;; *) QV_SHOTS="$PWD/$QV_SHOTS" ;; esac
  mkdir -p "$QV_SHOTS"
  T=$(mktemp -d "${TMPDIR:-/tmp}/qv-desktop.XXXXXX") && [ -d "$T" ] ||
    { echo "no private folder could be made under ${TMPDIR:-/tmp}" >&2; exit 1; }
  trap _qv_cleanup EXIT
  trap 'exit 1' INT TERM
  mkdir -p "$T/home" "$T/config" "$T/data" "$T/state" "$T/cache" "$T/tmp" "$T/files" "$T/run"
  chmod 700 "$T/run"
  export HOME="$T/home" XDG_CONFIG_HOME="$T/config" XDG_DATA_HOME="$T/data" XDG_STATE_HOME="$T/state" \
    XDG_CACHE_HOME="$T/cache" XDG_RUNTIME_DIR="$T/run" TMPDIR="$T/tmp" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
    GTK_IM_MODULE=gtk-im-context-simple LANG=C.UTF-8 LC_ALL=C.UTF-8
  # Web views: no sandbox for the page process (none can be set up in a
  # container), no compositing (the virtual server has no GL).
  export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 WEBKIT_DISABLE_COMPOSITING_MODE=1
  unset QUORVEL_HEADLESS WAYLAND_DISPLAY
  Xvfb -displayfd 9 -screen 0 1400x900x24 -nolisten tcp 9>"$T/display" >"$T/xvfb.log" 2>&1 &
  _qv_xvfb=$!
  local i
  for i in $(seq 1 300); do [ -s "$T/display" ] && break; kill -0 "$_qv_xvfb" 2>/dev/null || break; sleep 0.05; done
  [ -s "$T/display" ] || fail "the virtual X server did not start"
  export DISPLAY=":$(head -n1 "$T/display")"
  local bus
  bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=2 2>"$T/dbus.pid") || fail "no session bus"
  export DBUS_SESSION_BUS_ADDRESS="$bus"
  _qv_dbus=$(cat "$T/dbus.pid")
  openbox --sm-disable >"$T/openbox.log" 2>&1 &
  _qv_wm=$!
  # The window manager owns the root window once it runs; wait for it.
  for i in $(seq 1 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
}

# wait_until SECONDS COMMAND...: polls COMMAND until it succeeds; fails the wait (returns 1) after SECONDS.
wait_until() {
  local limit=$1; shift
  local end=$(( $(date +%s%N) / 1000000 + limit * 1000 ))
  while :; do
    "$@" && return 0
    [ $(( $(date +%s%N) / 1000000 )) -ge $end ] && return 1
    sleep 0.1
  done
}

# qv_start ARGS...: starts the program with ARGS (files to open), its output in $T/qv.log.
qv_start() {
  "$QV_EXE" "$@" >>"$T/qv.log" 2>&1 &
  QV_PID=$!
}
qv_alive() { [ -n "$QV_PID" ] && kill -0 "$QV_PID" 2>/dev/null; }
# qv_expect_alive WHAT: fails the test when the program has ended.
qv_expect_alive() { qv_alive || fail "the program ended ($*)"; }

_qv_find_window() {
  local w
  w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n1)
  [ -n "$w" ] && { echo "$w"; return 0; }
  return 1
}
# wait_window TITLE-REGEX: waits for a visible window whose title matches, raises and focuses it,
# and sets QV_WINDOW to its id.
wait_window() {
  local w="" end=$(( $(date +%s) + QV_WAIT ))
  while [ "$(date +%s)" -le "$end" ]; do
    qv_alive || fail "the program ended while waiting for a window named '$1'"
    w=$(_qv_find_window "$1") && break
    sleep 0.1
  done
  [ -n "$w" ] || fail "no window named '$1' within ${QV_WAIT} s (windows: $(window_titles))"
  QV_WINDOW=$w
  focus_window "$w"
}
# wait_dialog: waits for a visible dialog of the program (a window transient for another of its
# windows: an alert, a save question), focuses it and sets QV_DIALOG to its id. Answer it with key:
# Return takes the default button, Escape cancels, shift+Tab moves the focus to the button before.
wait_dialog() {
  local w="" end=$(( $(date +%s) + QV_WAIT ))
  while [ "$(date +%s)" -le "$end" ] && [ -z "$w" ]; do
    qv_alive || fail "the program ended while waiting for a dialog"
    w=$(_qv_find_dialog) || sleep 0.1
  done
  [ -n "$w" ] || fail "no dialog within ${QV_WAIT} s (windows: $(window_titles))"
  QV_DIALOG=$w
  focus_window "$w"
}
_qv_find_dialog() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$QV_PID" 2>/dev/null); do
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q '_NET_WM_WINDOW_TYPE_DIALOG' && { echo "$w"; return 0; }
  done
  return 1
}
# wait_no_dialog: waits until the program shows no dialog.
_qv_no_dialog() { ! _qv_find_dialog >/dev/null; }
wait_no_dialog() { wait_until "$QV_WAIT" _qv_no_dialog || fail "a dialog is still there after ${QV_WAIT} s"; }
# wait_no_window TITLE-REGEX: waits until no visible window's title matches.
wait_no_window() {
  wait_until "$QV_WAIT" bash -c "! xdotool search --onlyvisible --name '$1' >/dev/null 2>&1" ||
    fail "a window named '$1' is still there after ${QV_WAIT} s"
}
window_titles() {
  local w
  for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do printf "'%s' " "$(xdotool getwindowname "$w" 2>/dev/null)"; done
}
focus_window() {
  local try
  # Asked again when the window manager has not made it active yet (a busy machine can take
  # longer than the first wait): keys meant for the window must not go to nothing.
  for try in 1 2 3; do
    xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1" >/dev/null 2>&1
    # Let the window draw once it has the focus before input goes to it.
    wait_until 5 bash -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = '$1' ]" && break
  done
  settle
}
# _qv_dialogs: the program's visible windows other than QV_WINDOW (alerts, file choosers).
_qv_dialogs() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$QV_PID" 2>/dev/null); do [ "$w" != "$QV_WINDOW" ] && echo "$w"; done
}
# settle: lets the program handle what it was sent (the X server round trip, then a short pause).
settle() { xdotool sleep 0.3 >/dev/null 2>&1 || sleep 0.3; }

# key KEYS...: real key presses to the focused window (xdotool key syntax: ctrl+s, Return, shift+Home).
key() { xdotool key --delay 60 "$@"; settle; }
# type_text TEXT [DELAY-MS]: types TEXT as key presses (40 ms apart unless DELAY-MS says otherwise).
# Characters outside the keyboard map are typed one call each: within one call xdotool maps them onto
# spare key codes in turn, and on a busy machine the program may read a key code after its mapping
# changed again, which drops or swaps characters.
type_text() {
  if LC_ALL=C grep -q '[^[:print:][:space:]]' <<<"$1"; then
    local LC_ALL=C.UTF-8  # whole characters, not bytes
    local i ch text=$1
    for ((i = 0; i < ${#text}; i++)); do
      ch=${text:i:1}
      xdotool type --delay "${2:-40}" -- "$ch"
      LC_ALL=C grep -q '[^[:print:][:space:]]' <<<"$ch" && sleep 0.1
    done
  else
    xdotool type --delay "${2:-40}" -- "$1"
  fi
  settle
}
# click X Y [BUTTON]: a click at window-local X Y of QV_WINDOW (press, a short pause, release).
click() {
  _qv_pointer_to "$1" "$2" && xdotool mousedown "${3:-1}" && sleep 0.08 && xdotool mouseup "${3:-1}"
  settle
}
double_click() {
  _qv_pointer_to "$1" "$2" && xdotool click --repeat 2 --delay 80 1
  settle
}
# drag_to SX SY TX TY [STEPS] [SHOT]: a real pointer drag in screen coordinates: press at SX SY,
# move in STEPS steps (25) to just past TX TY, take the screenshot SHOT there when named, release.
drag_to() {
  local sx=$1 sy=$2 tx=$3 ty=$4 steps=${5:-25} i
  xdotool mousemove "$sx" "$sy"; settle
  xdotool mousedown 1
  for ((i = 1; i <= steps; i++)); do
    xdotool mousemove $((sx + (tx - sx) * i / steps)) $((sy + (ty - sy) * i / steps))
    sleep 0.05
  done
  xdotool mousemove $((tx + 2)) $((ty + 2)); sleep 0.3
  [ -n "${6:-}" ] && screenshot "$6" >/dev/null
  xdotool mouseup 1
}
# The pointer to window-local X Y of QV_WINDOW. A synced move waits for the pointer to move, so it
# leaves the place first: a second click on the same spot would wait for a move that never comes.
_qv_pointer_to() {
  xdotool mousemove 0 0 && xdotool mousemove --window "$QV_WINDOW" --sync "$1" "$2"
}

# screenshot NAME: a PNG of the whole screen in QV_SHOTS (named after the test); prints its path.
screenshot() {
  local out="$QV_SHOTS/$QV_TEST-$1.png"
  import -window root "$out" 2>/dev/null && echo "$out"
}

# window_origin: sets QV_WX, QV_WY to the screen position of QV_WINDOW's top-left (window-local 0 0).
window_origin() {
  QV_WX=$(xwininfo -id "$QV_WINDOW" | awk '/Absolute upper-left X/ {print $4}')
  QV_WY=$(xwininfo -id "$QV_WINDOW" | awk '/Absolute upper-left Y/ {print $4}')
}
# dark_pixels SHOT X Y W H: how many pixels of a window-local rectangle of a screenshot are dark
# (ink: text, lines); light_fraction SHOT X Y W H: the share (0..1) of its pixels that are near white.
# screen_dark_pixels SHOT X Y W H: dark_pixels for a rectangle in screen coordinates.
_qv_region() { window_origin; echo "${4}x${5}+$((QV_WX + $2))+$((QV_WY + $3))"; }
_qv_dark() {
  convert "$1" -crop "$2" +repage -colorspace Gray -threshold 45% -negate -format '%[fx:round(mean*w*h)]' info:
}
dark_pixels() { _qv_dark "$1" "$(_qv_region "$@")"; }
screen_dark_pixels() { _qv_dark "$1" "${4}x${5}+${2}+${3}"; }
light_fraction() {
  convert "$1" -crop "$(_qv_region "$@")" +repage -colorspace Gray -threshold 97% -format '%[fx:mean]' info:
}

# notice_bar SHOT: "TOP HEIGHT" (window-local) of the notice bar in QV_WINDOW in the screenshot SHOT:
# the pale yellow strip, at least half the window wide, that tells of a document above its text;
# fails, printing nothing, when the window shows none.
notice_bar() {
  local size found
  window_origin
  size=$(xwininfo -id "$QV_WINDOW" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
  found=$(convert "$1" -crop "$size+$QV_WX+$QV_WY" +repage -fuzz 3% -fill black +opaque 'rgb(255,248,204)' \
    -fill white -opaque 'rgb(255,248,204)' -trim -format '%Y %h %w' info: 2>/dev/null) || return 1
  read -r top height width <<<"$found"
  [ "${width:-0}" -ge $((${size%x*} / 2)) ] && [ "${height:-0}" -ge 20 ] && [ "$height" -le 40 ] || return 1
  echo "${top#+} $height"
}

# popup_geometry: "X Y W H" (screen) of the program's visible pop-up window (one the window manager
# does not frame: a completion list, a help tag); fails when there is none.
popup_geometry() {
  local w info
  for w in $(xdotool search --onlyvisible --pid "$QV_PID" 2>/dev/null); do
    info=$(xwininfo -id "$w" 2>/dev/null) || continue
    echo "$info" | grep -q 'Override Redirect State: yes' || continue
    echo "$info" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2}
      /Height:/ {h=$2} END {print x, y, w, h}'
    return 0
  done
  return 1
}

# menu_geometry: "X Y W H" (screen) of the largest pop-up window of the program (a menu beside a help tag).
menu_geometry() {
  local w info best="" area=0
  for w in $(xdotool search --onlyvisible --pid "$QV_PID" 2>/dev/null); do
    info=$(xwininfo -id "$w" 2>/dev/null) || continue
    echo "$info" | grep -q 'Override Redirect State: yes' || continue
    read -r x y ww hh < <(echo "$info" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
      /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
    if [ $((ww * hh)) -gt "$area" ]; then area=$((ww * hh)); best="$x $y $ww $hh"; fi
  done
  [ -n "$best" ] && echo "$best"
}
# functions_popup MIN_HEIGHT MIN_INK: opens the editor window's "< functions >" pop-up (the second
# button of the bar under the tabs), takes the screenshot "listed", and fails unless the pop-up is
# at least MIN_HEIGHT pixels tall and holds more than MIN_INK dark pixels (its titles).
functions_popup() {
  local shot px py pw ph
  click 70 124
  wait_popup
  xdotool mousemove 1350 880
  settle
  shot=$(screenshot listed)
  read -r px py pw ph < <(menu_geometry)
  [ "$ph" -ge "$1" ] || fail "the functions menu is ${pw}x${ph}: too small for the file's functions"
  [ "$(screen_dark_pixels "$shot" "$px" "$py" "$pw" "$ph")" -gt "$2" ] || fail "the functions menu shows no titles"
}
# wait_popup: waits until a pop-up (a menu the click opened) is on the screen, so that the keys or
# the click meant for it do not reach the window under it.
wait_popup() { wait_until "$QV_WAIT" popup_geometry >/dev/null || fail "no pop-up within ${QV_WAIT} s"; }

# file_mtime FILE: modification time in nanoseconds (empty when missing).
file_mtime() { stat -c %Y%N "$1" 2>/dev/null | head -c 40; }
# wait_file_changed FILE OLD-STAMP: waits until FILE's stamp (file_stamp) differs from OLD-STAMP.
file_stamp() { stat -c '%Y.%i.%s' "$1" 2>/dev/null || echo missing; }
wait_file_changed() {
  wait_until "$QV_WAIT" bash -c "[ \"\$(stat -c '%Y.%i.%s' '$1' 2>/dev/null || echo missing)\" != '$2' ]" ||
    fail "$(basename "$1") did not change within ${QV_WAIT} s"
  # The write is a rename of a complete file: give it a moment to settle anyway.
  sleep 0.2
}
# save_waits FILE: Ctrl+S in the window in front, then waits until FILE has been written.
save_waits() {
  local stamp
  stamp=$(file_stamp "$1")
  key ctrl+s
  wait_file_changed "$1" "$stamp"
}
# expect_bytes FILE EXPECTED-FILE: the bytes on disk are exactly those expected.
expect_bytes() {
  cmp -s "$1" "$2" || fail "$(basename "$1") holds other bytes than expected:
$(cmp "$1" "$2" 2>&1 | head -n 3)
got:      $(od -An -c "$1" | head -n 4 | tr -s ' ')
expected: $(od -An -c "$2" | head -n 4 | tr -s ' ')"
}

# open_perl_module NAME: Debian perl's File/Basename.pm, a real script, copied to $T/files/NAME (its
# bytes also kept in $T/expected) and opened; its window is `win`.
open_perl_module() {
  cp "$(perl -MFile::Basename -e 'print $INC{"File/Basename.pm"}')" "$T/files/$1" || fail "no File/Basename.pm"
  cp "$T/files/$1" "$T/expected"
  qv_start "$T/files/$1"
  wait_window "${1//./\\.}"
  win=$QV_WINDOW
}

# expect_saved_as FILE: after a Save As from the window `win`, FILE is written with the bytes of
# $T/expected and the window is retitled for it, and comes to the front (photographed as saved-as).
expect_saved_as() {
  local name
  name=$(basename "$1")
  wait_until "$QV_WAIT" test -s "$1" || fail "Save As wrote no $name (windows: $(window_titles))"
  sleep 0.3
  expect_bytes "$1" "$T/expected"
  wait_until 5 bash -c "xdotool getwindowname $win | grep -qF '$name'" ||
    fail "after Save As the window is '$(xdotool getwindowname "$win")'"
  QV_WINDOW=$win
  focus_window "$win"
  screenshot saved-as >/dev/null
}

# fresh_settings: forgets what earlier runs of the program stored (preferences, the session, the
# file registry), so that the next qv_start is a first run. Only while the program is not running.
fresh_settings() { rm -rf "$T/config"/* "$T/data"/* "$T/state"/* "$T/cache"/*; }

# qv_quit: Ctrl+Q to the focused window and a wait for the program to end (answering no alert).
qv_quit() {
  key ctrl+q
  wait_until "$QV_WAIT" bash -c "! kill -0 $QV_PID 2>/dev/null" || fail "the program did not quit"
  wait "$QV_PID" 2>/dev/null
  QV_PID=""
}
# qv_kill: ends the program at once.
qv_kill() { [ -n "$QV_PID" ] && kill -9 "$QV_PID" 2>/dev/null; wait "$QV_PID" 2>/dev/null; QV_PID=""; }

# menu_pick MENU ITEM [SHOT]: chooses an item of QV_WINDOW's menu bar with the keyboard, as a person
# can: a click opens the first menu, Right moves to the MENU-th menu (1 = the first), Down to its
# ITEM-th item that can be chosen (GTK's keys pass over separators and disabled items), and Return
# chooses it. With SHOT, the open menu is photographed under that name first.
menu_pick() {
  local i keys=()
  click 20 10
  for ((i = 1; i < $1; i++)); do keys+=(Right); done
  for ((i = 0; i < $2; i++)); do keys+=(Down); done
  key "${keys[@]}"
  [ -n "${3:-}" ] && screenshot "$3" >/dev/null
  key Return
}

# choose_file TITLE-REGEX PATH: answers the GTK file dialog whose title matches with PATH: Ctrl+L
# shows its location field, the path is typed there and Return accepts it; waits for it to go.
choose_file() {
  wait_window "$1"
  key ctrl+l
  type_text "$2"
  key Return
  wait_no_window "$1"
}

# save_file TITLE-REGEX PATH: answers the GTK save dialog whose title matches: its name field (which
# has the focus) takes the whole path, and Return saves; waits for it to go.
save_file() {
  wait_window "$1"
  key ctrl+a
  type_text "$2"
  key Return
  wait_no_window "$1"
}

# menu_choose ITEM [SHOT]: in the menu that is open (a contextual or pop-up menu, which may open
# with the item under the pointer selected), Home selects its first item and Down moves to the
# ITEM-th item that can be chosen; Return chooses it. With SHOT, photographed before the choice.
menu_choose() {
  local i keys=(Home)
  wait_popup
  for ((i = 1; i < $1; i++)); do keys+=(Down); done
  key "${keys[@]}"
  [ -n "${2:-}" ] && screenshot "$2" >/dev/null
  key Return
}

# wait_dialog_closed: waits until the dialog wait_dialog found (QV_DIALOG) is gone.
wait_dialog_closed() {
  wait_until "$QV_WAIT" bash -c "! xdotool search --onlyvisible --pid $QV_PID 2>/dev/null | grep -qx '$QV_DIALOG'" ||
    fail "the dialog is still there after ${QV_WAIT} s"
}
# answer_dialog KEYS...: wait_dialog, then KEYS (Return: the default button, Escape: cancel), and
# a wait for that dialog to close.
answer_dialog() {
  wait_dialog
  key "$@"
  wait_dialog_closed
}

# shot_dialog NAME KEYS...: wait_dialog, a screenshot of it as NAME, then KEYS, and a wait until the
# program shows no dialog.
shot_dialog() {
  wait_dialog
  screenshot "$1" >/dev/null
  shift
  key "$@"
  wait_no_dialog
}

# stored_data_items KEY: the data items of the array the program stored under the preference KEY,
# one a line in hex (nothing for an empty array); prints "absent" and fails when the key is missing.
stored_data_items() {
  local f="$T/config/Quorvel/com.brindlecote.Quorvel.plist" body b
  body=$(tr -d '\n\t ' <"$f" 2>/dev/null | grep -o "<key>user\.$1</key><array/>\|<key>user\.$1</key><array>.*") ||
    { echo absent; return 1; }
  case "$body" in *"</key><array/>") return 0 ;; esac
  body=${body#*</key><array>}
  body=${body%%</array>*}
  for b in $(echo "$body" | grep -o '<data>[^<]*</data>' | sed 's/<\/*data>//g'); do
    echo "$b" | base64 -d | od -An -tx1 -v | tr -d ' \n'
    echo
  done
}
# pascal_at HEX OFFSET: the text of the length-prefixed string at byte OFFSET of a record in hex.
pascal_at() {
  local len=$((16#${1:$(($2 * 2)):2}))
  printf "$(echo -n "${1:$((($2 + 1) * 2)):$((len * 2))}" | sed 's/../\\x&/g')"
}

# --- Stored records that tests write before the program starts ------------------------------------
# be32 N: N as four big-endian bytes.
be32() { printf "$(printf '\\%03o' $(($1 >> 24 & 255)) $(($1 >> 16 & 255)) $(($1 >> 8 & 255)) $(($1 & 255)))"; }
# group_row ID TYPE FILE: a row of a project group's stored list (its node header, then FILE's
# bytes as the record), base64 for a <data> element.
group_row() {
  { be32 "$1"; be32 0; printf '\0\1\0\0%s' "$2"; be32 0; be32 "$(stat -c %s "$3")"; be32 0; be32 0; cat "$3"; } |
    base64 -w0
}
# pstr TEXT SIZE: TEXT as a length-prefixed string in a field of SIZE bytes.
pstr() { printf "$(printf '\\%03o' ${#1})%s" "$1"; head -c $(($2 - 1 - ${#1})) /dev/zero; }
# add_file_info PLIST ENTRY: puts ENTRY (a <key> and its value) first in the top dictionary of the
# project's preferences PLIST.
add_file_info() {
  python3 - "$1" "$2" <<'PY'
import sys
p, entry = sys.argv[1], sys.argv[2]
s = open(p).read()
at = s.index("<dict>") + len("<dict>")
open(p, "w").write(s[:at] + entry + s[at:])
PY
}
# server_previewed_file BUNDLE NAME PORT: the project BUNDLE's Sources group holds the one file NAME,
# previewed through the server "Local", whose web address is 127.0.0.1:PORT; the preferences hold
# that server and preview in the program's own pane.
server_previewed_file() {
  local bundle=$1 name=$2 port=$3
  { printf "$(printf '\\%03o' ${#name})%s" "$name"; head -c $((79 - ${#name})) /dev/zero; } >"$T/row"
  one_source "$T/row"
  add_file_info "$bundle/Contents/Resources/Preferences/project.plist" \
    "<key>FileInfo::$name</key><dict><key>FileInfoServer</key><string>Local</string><key>FileInfoPreviewMode</key><string>Server</string></dict>"
  # The server record: name, FTP host, root folder, user, password, then the web address (offset 640).
  { pstr Local 64; pstr "127.0.0.1" 256; pstr www 256; pstr user 32; pstr pass 32; pstr "127.0.0.1:$port" 256
    head -c $((1408 - 896)) /dev/zero; } >"$T/server"
  app_preferences '\t<key>user.GeneralUsePreviewApplication</key>\n\t<false/>\n' "$T/server"
}
# template_project [NAME]: a project NAME (Site) made from the shipped template in $T/files/NAME, its
# Sources folder empty; sets P (the project's folder), bundle and plist (its project.plist).
template_project() {
  local name=${1:-Site}
  P="$T/files/$name"
  bundle="$P/$name.qvproj"
  plist="$bundle/Contents/Resources/Preferences/project.plist"
  mkdir -p "$P/Sources"
  cp -r "$(dirname "$QV_EXE")/../Resources/Templates/(project template)/(bundle).qvproj" "$bundle"
}
# one_source ROW-FILE: the Sources group of the project $bundle holds the one stored row of ROW-FILE.
one_source() {
  {
    printf '<?xml version="1.0" encoding="UTF-8"?>\n'
    printf '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
    printf '<plist version="1.0">\n<array>\n\t<data>%s</data>\n</array>\n</plist>\n' "$(group_row 10001 TTXT "$1")"
  } >"$bundle/Contents/Resources/Data/sources.plist"
}
# app_preferences ENTRIES [SERVER-FILE]: the program's preferences hold the plist ENTRIES (a printf
# format: keys with the domain "user.", one a line) after the one server record of SERVER-FILE, if given.
app_preferences() {
  mkdir -p "$T/config/Quorvel"
  {
    printf '<?xml version="1.0" encoding="UTF-8"?>\n'
    printf '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
    printf '<plist version="1.0">\n<dict>\n'
    [ -z "${2:-}" ] || printf '\t<key>user.FTPServers</key>\n\t<array>\n\t\t<data>%s</data>\n\t</array>\n' "$(base64 -w0 "$2")"
    printf "$1"
    printf '</dict>\n</plist>\n'
  } >"$T/config/Quorvel/com.brindlecote.Quorvel.plist"
}
# user_macros PYTHON: the user's common macros are the shipped ones with what the Python statements
# PYTHON do to them (the dictionary d: macro name to its fields).
user_macros() {
  local lib="$T/data/Quorvel/Code Sense"
  mkdir -p "$lib"
  python3 - "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/resources/Resources/Code Sense/common.macros.plist" \
    "$lib/common.macros.plist" "$1" <<'PY'
import plistlib, sys
d = plistlib.load(open(sys.argv[1], 'rb'))
exec(sys.argv[3])
plistlib.dump(d, open(sys.argv[2], 'wb'))
PY
}
# new_project FOLDER NAME: the program, started with nothing to open, makes the project NAME in FOLDER
# through File > New Project…; its window is then QV_WINDOW.
new_project() {
  qv_start
  wait_window 'Untitled'
  menu_pick 1 4                                      # File > New Project…
  save_file '^New File$' "$1/$2"
  wait_window "^$2\\.qvproj\$"
}
# group_rows FILE: the texts of the rows of a stored group file, one a line (nothing where it holds no list).
group_rows() {
  python3 - "$1" <<'PY'
import plistlib, sys
try:
    rows = plistlib.load(open(sys.argv[1], 'rb'))
except Exception:
    rows = []
for row in rows if isinstance(rows, list) else []:
    if isinstance(row, bytes):
        print(row.decode('latin-1'))
PY
}

# drag_source PATH LABEL: another program's small GTK window, titled "Drag Source", showing LABEL
# and offering PATH as a uri-list when dragged from; runs in the background, its process in
# SOURCE_PID (the caller ends it, and waits for the window with wait_window '^Drag Source$').
drag_source() {
  /usr/bin/python3 - "$1" "$2" >"$T/source.log" 2>&1 <<'PY' &
import sys, gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, Gdk, GLib
uri = GLib.filename_to_uri(sys.argv[1], None)
w = Gtk.Window(title="Drag Source")
w.move(900, 500)
w.set_default_size(200, 120)
b = Gtk.EventBox()
b.add(Gtk.Label(label=sys.argv[2]))
b.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)], Gdk.DragAction.COPY)
b.connect("drag-data-get", lambda w, c, d, i, t: d.set_uris([uri]))
w.add(b)
w.connect("destroy", Gtk.main_quit)
w.show_all()
Gtk.main()
PY
  SOURCE_PID=$!
}

# drag_points TARGET DX DY: once drag_source's window shows, sx sy on screen are the middle of its
# label and tx ty the window-local point DX DY of the window TARGET, which is QV_WINDOW again.
drag_points() {
  local source
  wait_window '^Drag Source$'
  source=$QV_WINDOW
  QV_WINDOW=$1
  window_origin
  tx=$((QV_WX + $2)); ty=$((QV_WY + $3))
  QV_WINDOW=$source
  window_origin
  sx=$((QV_WX + 100)); sy=$((QV_WY + 60))
  QV_WINDOW=$1
}

# selection_centred NAME: in a screenshot NAME, the selection (in the column where lines begin) lies
# in the middle of the text's rows, which the gutter's grey column spans (less the horizontal scroll
# bar under them).
selection_centred() {
  local shot top length sel
  shot=$(screenshot "$1")
  window_origin
  read -r top length < <(convert "$shot" -crop "1x900+$((QV_WX + 3))+0" +repage txt:- |
    awk 'NR > 1 { split($1, a, /[,:]/); print a[2], $3 }' |
    awk '{ if ($2 != last) { if (n > best) { best = n; bt = start } start = $1; n = 0 } n++; last = $2 }
         END { if (n > best) { best = n; bt = start } print bt, best }')
  sel=$(convert "$shot" -crop "1x900+$((QV_WX + 72))+0" +repage txt:- | grep -i '#B5D5FF' | cut -d, -f2 | cut -d: -f1 |
    awk '{ s += $1; n++ } END { if (n) print int(s / n) }')
  [ -n "$sel" ] || fail "$1: no selection in view"
  local middle=$((top + (length - 16) / 2))
  note "$1: selection centred at $((sel - QV_WY)), the text's middle at $((middle - QV_WY))"
  [ $((sel - middle)) -le 30 ] && [ $((middle - sel)) -le 30 ] ||
    fail "$1: the target is $((sel - middle)) pixels from the middle of the text"
}
