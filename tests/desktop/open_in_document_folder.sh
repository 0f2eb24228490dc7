#!/usr/bin/env bash
# File > Open (Ctrl+O) starts in the folder of the document in front: a bare file name typed in the
# chooser opens the file beside that document.
. "$(dirname "$0")/lib.sh"
desktop_start
D="$T/files/site/lib"
mkdir -p "$D"
printf '<?php\n// front\n' > "$D/front.php"
printf '<?php\n// beside\n' > "$D/beside.php"
printf '<?php\n// elsewhere\n' > "$T/home/beside.php"
qv_start "$D/front.php"
wait_window 'front\.php'
win=$QV_WINDOW
key ctrl+o
wait_window 'Open'
screenshot chooser >/dev/null
key ctrl+l
type_text 'beside.php'
key Return
wait_no_window '^Open$'
QV_WINDOW=$win
wait_until "$QV_WAIT" bash -c "xdotool getwindowname $win | grep -q '^beside\.php'" ||
  fail "the chooser did not open beside.php of the document's folder (windows: $(window_titles))"
# The tab shows the file of the document's folder, not the one of the home folder.
focus_window "$win"
screenshot opened >/dev/null
key ctrl+a
stamp=$(file_stamp "$D/beside.php")
type_text 'x'
key ctrl+s
wait_file_changed "$D/beside.php" "$stamp"
printf 'x' > "$T/expected"
expect_bytes "$D/beside.php" "$T/expected"
cmp -s "$T/home/beside.php" <(printf '<?php\n// elsewhere\n') || fail "the file of the home folder was written"
qv_expect_alive "after opening"
qv_quit
