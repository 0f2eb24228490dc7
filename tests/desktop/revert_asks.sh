#!/usr/bin/env bash
# File > Revert to Saved asks before it throws unsaved changes away: Escape (Cancel, also the default
# button) keeps the text as typed, "Revert" reads the file again. The file on disk is never touched.
. "$(dirname "$0")/lib.sh"
desktop_start
F="$T/files"
open_perl_module Basename.pm
title_marked() { wait_until 5 bash -c "xdotool getwindowname $win | grep -q '^\*'"; }
key ctrl+Home
type_text '# my change'
key Return
title_marked || fail "typing did not mark the document"
# File menu: New File, New Tab, New Window, New Project, New Empty Project, Open, Open Recent, Close,
# Save, Save As, Revert to Saved.
menu_pick 1 11 menu
shot_dialog question Escape
QV_WINDOW=$win
focus_window "$win"
title_marked || fail "Cancel threw the changes away (title '$(xdotool getwindowname "$win")')"
key ctrl+End
type_text 'x'
menu_pick 1 11 menu
wait_dialog
key Tab space
wait_no_dialog
QV_WINDOW=$win
focus_window "$win"
wait_until 5 bash -c "! xdotool getwindowname $win | grep -q '^\*'" ||
  fail "Revert left the document modified (title '$(xdotool getwindowname "$win")')"
screenshot reverted >/dev/null
expect_bytes "$F/Basename.pm" "$T/expected"
# The text is the file's again: saving now would write nothing new, and quitting asks nothing.
qv_quit
expect_bytes "$F/Basename.pm" "$T/expected"
