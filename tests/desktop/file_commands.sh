#!/usr/bin/env bash
# File > Save As… (Shift+Ctrl+S) writes the text to the file named in its dialog, and the window
# then stands for that file; Save and Revert are disabled while nothing changed, and the edit menu
# shows no command that would do nothing (screenshots of both menus).
. "$(dirname "$0")/lib.sh"
desktop_start
printf 'var a = 1;\n' > "$T/files/first.js"
printf 'var a = 1;\nb\n' > "$T/expected"
qv_start "$T/files/first.js"
wait_window 'first\.js'
win=$QV_WINDOW
click 18 12
screenshot file-menu-unchanged >/dev/null
key Escape
click 58 12
screenshot edit-menu >/dev/null
key Escape
key ctrl+End
type_text 'b'
key Return
key shift+ctrl+s
wait_window 'Save As'
key ctrl+a
type_text 'second.js'
key Return
expect_saved_as "$T/files/second.js"
cmp -s "$T/files/first.js" <(printf 'var a = 1;\n') || fail "Save As changed the first file"
qv_expect_alive "after Save As"
qv_quit
