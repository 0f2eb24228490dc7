#!/usr/bin/env bash
# File > Save As… works for a document that has not been changed: the menu item is enabled (photographed),
# Shift+Ctrl+S writes a copy under the new name, byte for byte, the original stays as it was, and the
# window then stands for the copy.
. "$(dirname "$0")/lib.sh"
desktop_start
F="$T/files"
# A real module of Debian's perl.
cp "$(perl -MFile::Basename -e 'print $INC{"File/Basename.pm"}')" "$F/orig.pm" || fail "no File/Basename.pm"
cp "$F/orig.pm" "$T/expected"
qv_start "$F/orig.pm"
wait_window 'orig\.pm'
win=$QV_WINDOW
click 18 12
wait_popup
screenshot file-menu >/dev/null
key Escape
key shift+ctrl+s
save_file 'Save' "$F/copy.pm"
wait_until "$QV_WAIT" test -s "$F/copy.pm" || fail "Save As of an unchanged document wrote no copy (windows: $(window_titles))"
sleep 0.3
expect_bytes "$F/copy.pm" "$T/expected"
expect_bytes "$F/orig.pm" "$T/expected"
wait_until 5 bash -c "xdotool getwindowname $win | grep -q 'copy\.pm'" ||
  fail "after Save As the window is '$(xdotool getwindowname "$win")'"
QV_WINDOW=$win
focus_window "$win"
screenshot saved-as >/dev/null
qv_expect_alive "after Save As"
qv_quit
