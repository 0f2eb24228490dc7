#!/usr/bin/env bash
# FTP pane > Delete asks first, once for the whole selection: "Delete "victim.txt" from the server?
# This cannot be undone." with Cancel and Delete. Cancel (the default, and Escape) leaves the file
# on the server; Delete removes it (through ftp.php under /usr/bin/php). The server's disk is
# checked after each answer.
. "$(dirname "$0")/lib.sh"
desktop_start
. "$(dirname "$0")/../support/desktop_ftp.sh"
ftp_server_start
printf 'a\n' >"$root/www/apple.txt"
printf 'keep me\n' >"$root/www/victim.txt"
ftp_project
# Rows: apple.txt 169, images 187, victim.txt 205.
ftp_open_mode 176
window=$QV_WINDOW

delete_from_menu() {
  click 65 "$1" 3
  wait_popup
  xdotool mousemove 700 700; settle
  key Down Down Down Return
}

# Delete, then Escape: the file stays.
delete_from_menu 205
wait_dialog
screenshot question >/dev/null
key Escape
wait_dialog_closed
settle; settle
[ -f "$root/www/victim.txt" ] || fail "Delete removed victim.txt although the question was cancelled"
# Return takes Cancel, the default button: the file stays.
focus_window "$window"
delete_from_menu 205
wait_dialog
key Return
wait_dialog_closed
settle; settle
[ -f "$root/www/victim.txt" ] || fail "Return at the question removed victim.txt"
# Delete: the file goes.
focus_window "$window"
delete_from_menu 205
wait_dialog
key Tab
screenshot delete-focused >/dev/null
key Return
wait_dialog_closed
wait_until 20 bash -c "! test -e '$root/www/victim.txt'" || { screenshot not-deleted >/dev/null; fail "Delete left victim.txt on the server"; }
[ -f "$root/www/apple.txt" ] || fail "Delete removed another file"
settle
screenshot deleted >/dev/null

qv_expect_alive "at the end"
focus_window "$window"
qv_quit
