#!/usr/bin/env bash
# Only the program's main windows carry the menu bar: About and Preferences open without one (their
# content starts at the top of the window: the About window is exactly as tall as its content), while
# the document window keeps File … Help. Photographed.
. "$(dirname "$0")/lib.sh"
desktop_start
printf 'a = 1\n' > "$T/files/a.rb"
qv_start "$T/files/a.rb"
wait_window '^a\.rb$'
EDITOR=$QV_WINDOW
height() { xwininfo -id "$1" | awk '/  Height:/ {print $2}'; }
# The menu bar's labels, top left of the window: ink where "File Edit" is written.
menu_ink() { dark_pixels "$1" 4 2 90 18; }
shot=$(screenshot editor)
editor_ink=$(menu_ink "$shot")
[ "$editor_ink" -gt 20 ] || fail "the document window shows no menu bar ($editor_ink dark pixels)"

menu_pick 8 3                               # Help > About Quorvel
wait_window '^About Quorvel$'
about=$QV_WINDOW
shot=$(screenshot about)
h=$(height "$about")
note "About: $h pixels tall"
[ "$h" -eq 236 ] || fail "the About window is $h pixels tall, not its content's 236: it carries more than its content"
key Escape
xdotool search --onlyvisible --name '^About Quorvel$' >/dev/null 2>&1 && key ctrl+w
wait_no_window '^About Quorvel$'

QV_WINDOW=$EDITOR
focus_window "$EDITOR"
key ctrl+comma
wait_window '^Preferences$'
shot=$(screenshot preferences)
prefs_ink=$(menu_ink "$shot")
note "menu bar ink: $editor_ink in the document window, $prefs_ink in Preferences"
# Where the document window writes "File Edit", Preferences shows its toolbar's first button.
[ "$prefs_ink" -lt $((editor_ink / 2)) ] || fail "Preferences carries a menu bar ($prefs_ink dark pixels where it would be)"
key ctrl+w
wait_no_window '^Preferences$'
qv_expect_alive "after the dialogs"
QV_WINDOW=$EDITOR
focus_window "$EDITOR"
qv_quit
