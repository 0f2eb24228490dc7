#!/usr/bin/env bash
# The find pane opened again with Ctrl+F after Escape closed it takes what is typed at once, in place
# of the text it held (as find bars do): Ctrl+F, "beta", Escape, Ctrl+F, "gamma", Tab, "delta",
# Replace All, Ctrl+S: the file holds the one replacement of gamma, and beta is untouched.
. "$(dirname "$0")/lib.sh"
desktop_start
printf 'alpha beta\ngamma alpha\n' >"$T/files/a.txt"
printf 'alpha beta\ndelta alpha\n' >"$T/expected"
qv_start "$T/files/a.txt"
wait_window 'a\.txt'
win=$QV_WINDOW
settle
key ctrl+f
type_text 'beta'
key Escape
key ctrl+f
type_text 'gamma'
key Tab ctrl+a
type_text 'delta'
screenshot typed >/dev/null
key ctrl+alt+h
wait_until 20 bash -c "xdotool getwindowname $win | grep -q '\\*'" || fail "Replace All changed nothing"
key Escape
save_waits "$T/files/a.txt"
expect_bytes "$T/files/a.txt" "$T/expected"
qv_expect_alive "at the end"
qv_quit
