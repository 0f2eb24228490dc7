#!/usr/bin/env bash
# The find pane keeps the keys typed in it: after Return, Ctrl+G (Find Next) or a click on Next the
# match is selected in the text while the focus stays in the find field, so what is typed next (Ctrl+A
# and the edit commands too) edits the field and never the document. Escape closes the pane and gives
# the focus back to the text, where typing replaces the match last found.
. "$(dirname "$0")/lib.sh"
desktop_start
F="$T/files"
printf '<?php\necho htmlspecialchars($a);\n$special = 1;\n// special end\n' > "$F/find.php"
printf '<?php\necho htmlspecialchars($a);\n$special = 1;\n// X end\n' > "$T/expected"
qv_start "$F/find.php"
wait_window 'find\.php'
win=$QV_WINDOW
untouched() {
  xdotool getwindowname "$win" | grep -q '\*' && fail "$1: the document was changed (title '$(xdotool getwindowname "$win")')"
  return 0
}
key ctrl+f
type_text 'special'
key Return
screenshot first-match >/dev/null
type_text 'zzz'
untouched "typed after Return"
key BackSpace BackSpace BackSpace
key ctrl+g
key ctrl+a
type_text 'special'
key ctrl+a ctrl+x ctrl+v ctrl+z ctrl+shift+z
untouched "Ctrl+A, typing, cut, paste and undo after Ctrl+G"
key ctrl+a
type_text 'special'

# The Next button, right of the find field: found on the screen as the pane lays it out.

click 638 136
type_text 'q'
key BackSpace
untouched "typing after Next"
screenshot third-match >/dev/null
key Escape
type_text 'X'
screenshot closed >/dev/null
wait_until 5 bash -c "xdotool getwindowname $win | grep -q '\*'" || fail "Escape left the focus out of the text"
stamp=$(file_stamp "$F/find.php")
key ctrl+s
wait_file_changed "$F/find.php" "$stamp"
expect_bytes "$F/find.php" "$T/expected"
qv_expect_alive "after the find"
qv_quit
