#!/usr/bin/env bash
# FTP pane > FTP Info on a remote file shows its mode as the octal number with its letters, and
# renames it to a name with blanks: "my page.php" is typed whole (no key is refused) and OK renames
# the file on the server (through ftp.php under /usr/bin/php).
. "$(dirname "$0")/lib.sh"
desktop_start
. "$(dirname "$0")/../support/desktop_ftp.sh"
ftp_shop_server
chmod 0640 "$root/www/index.php"
ftp_project
# Rows: images 169, index.php 187.
ftp_open_mode 176
window=$QV_WINDOW

click 65 187 3
wait_popup
xdotool mousemove 700 700; settle
key Down Down Down Down Down Return                  # FTP Info
wait_window '^FTP Info$'
screenshot info >/dev/null
click 250 33                                         # the name
key ctrl+a
type_text 'my page.php'
screenshot typed >/dev/null
_qv_no_dialog || { screenshot refused >/dev/null; fail "typing the name with a blank brought up an alert"; }
key Return
wait_no_window '^FTP Info$'
wait_until 20 test -f "$root/www/my page.php" || { screenshot not-renamed >/dev/null; fail "the file was not renamed on the server: $(ls "$root/www")"; }
[ ! -e "$root/www/index.php" ] || fail "index.php is still on the server"
settle; settle
QV_WINDOW=$window
screenshot renamed >/dev/null
qv_expect_alive "at the end"
focus_window "$window"
qv_quit
