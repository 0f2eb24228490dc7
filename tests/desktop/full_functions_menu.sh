#!/usr/bin/env bash
# A PHP file with more functions than a menu holds (70,000): the window shows it, the program
# settles once the file is read and its functions listed, and typing a character at its end and
# saving writes the original bytes plus that character. The "< functions >" pop-up then opens at
# once as a list no taller than the screen, typing a name finds it, and Return jumps to it.
. "$(dirname "$0")/lib.sh"
desktop_start
awk 'BEGIN { print "<?php"; for (i = 1; i <= 70000; i++) printf "function f%d($a) { return $a + %d; }\n", i, i }' \
  > "$T/files/many.php"
{ cat "$T/files/many.php"; printf 'x'; } > "$T/expected"
qv_start "$T/files/many.php"
wait_window 'many\.php'
# The program's CPU time stops growing once the file is parsed and its menus are made.
cpu() { awk '{print $14 + $15}' "/proc/$QV_PID/stat" 2>/dev/null; }
_idle() {
  local a b
  a=$(cpu); sleep 0.5; b=$(cpu)
  qv_alive && [ -n "$a" ] && [ "$a" = "$b" ]
}
wait_until 120 _idle || fail "the program is still busy two minutes after opening the file"
qv_expect_alive "after the file was read"
screenshot opened >/dev/null
stamp=$(file_stamp "$T/files/many.php")
key ctrl+End
type_text x
wait_until 120 _idle || fail "the program is still busy two minutes after a key"
key ctrl+s
wait_file_changed "$T/files/many.php" "$stamp"
qv_expect_alive "after saving"
expect_bytes "$T/files/many.php" "$T/expected"
screenshot saved >/dev/null

# The pop-up: the second button of the bar under the tabs.
click 70 124
wait_popup
read -r px py pw ph < <(popup_geometry)
[ "$((py + ph))" -le 900 ] && [ "$ph" -ge 100 ] || fail "the functions list is ${pw}x${ph} at ${px},${py}"
shot=$(screenshot listed)
[ "$(screen_dark_pixels "$shot" "$px" "$py" "$pw" "$ph")" -gt 100 ] || fail "the functions list shows no titles"
# Typed, the start of a name selects it; Return jumps there and selects its line.
type_text f12345
settle
screenshot found >/dev/null
key Return
_no_popup() { ! popup_geometry >/dev/null; }
wait_until "$QV_WAIT" _no_popup || fail "the list stayed open after Return"
qv_expect_alive "after choosing a function"
stamp=$(file_stamp "$T/files/many.php")
type_text X
key ctrl+s
wait_file_changed "$T/files/many.php" "$stamp"
perl -0pe 's/^function f12345\(\$a\) \{ return \$a \+ 12345; \}\n/X/m' "$T/expected" > "$T/expected2"
expect_bytes "$T/files/many.php" "$T/expected2"
screenshot jumped >/dev/null
qv_quit
