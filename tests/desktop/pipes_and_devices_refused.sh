#!/usr/bin/env bash
# Only regular files open. A project from someone else whose zero.php is a link to /dev/zero and
# whose pipe.php is a named pipe opens, and a double-click on either row gives an alert naming the
# file, instead of reading without end or waiting for ever in the open; a named pipe handed to the
# running program (a second launch) is refused the same way. The program stays alive, small and responsive:
# the real file beside them opens, takes typing and is saved.
. "$(dirname "$0")/lib.sh"
desktop_start
src=/usr/share/php/GuzzleHttp/Psr7/Header.php
[ -f "$src" ] || fail "no $src (php-guzzlehttp-psr7)"
mkdir -p "$T/files/site"
cp "$src" "$T/files/site/page.php"
ln -s /dev/zero "$T/files/site/zero.php"
mkfifo "$T/files/site/pipe.php" "$T/files/pipe.php"

# Resident memory of the program, in kB.
rss() { awk '/^VmRSS:/ {print $2}' "/proc/$QV_PID/status"; }
# The program answers: its window takes a key and redraws (the title shows the change mark).
expect_small() {
  local kb
  kb=$(rss)
  note "resident memory $1: ${kb} kB"
  [ "${kb:-0}" -lt 600000 ] || fail "the program holds ${kb} kB $1"
}

qv_start "$T/files/site"
wait_window 'Create New Project'
key Return                                           # a project of the folder, in place
wait_window 'site Project'
main=$QV_WINDOW
project_title=$(xdotool getwindowname "$main")
qv_expect_alive "after making the project"
click 9 142                                          # the Sources group opens: page, pipe, zero
settle
screenshot rows >/dev/null
for row in "178 pipe" "196 zero"; do
  set -- $row
  QV_WINDOW=$main
  double_click 60 "$1"
  wait_dialog
  screenshot "$2-refused" >/dev/null
  key Return
  wait_no_dialog
  qv_expect_alive "after $2.php"
  expect_small "after $2.php"
  [ "$(xdotool getwindowname "$main")" = "$project_title" ] || fail "$2.php opened as '$(xdotool getwindowname "$main")'"
done

# The pipe handed over by a second launch while the program runs.
"$QV_EXE" "$T/files/pipe.php" >>"$T/qv2.log" 2>&1 &
second=$!
wait_until "$QV_WAIT" bash -c "! kill -0 $second 2>/dev/null" || fail "the second launch did not end"
wait "$second" 2>/dev/null
wait_dialog
screenshot handed-over-refused >/dev/null
key Return
wait_no_dialog
qv_expect_alive "after pipe.php was handed over"
[ -p "$T/files/pipe.php" ] || fail "pipe.php is no longer a named pipe"

# Responsive: the real file opens from its row, takes typing and is saved.
QV_WINDOW=$main
focus_window "$main"
double_click 60 159                                  # page.php
wait_until "$QV_WAIT" bash -c "[ \"\$(xdotool getwindowname $main)\" = 'page.php' ]" ||
  fail "page.php did not open: '$(xdotool getwindowname "$main")'"
key ctrl+Home
type_text '// ok'
save_waits "$T/files/site/page.php"
{ printf '// ok'; cat "$src"; } >"$T/expected"
expect_bytes "$T/files/site/page.php" "$T/expected"
expect_small "at the end"
[ "$(readlink "$T/files/site/zero.php")" = /dev/zero ] || fail "zero.php is no longer the link it was"
screenshot end >/dev/null
qv_quit
