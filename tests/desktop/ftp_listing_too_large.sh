#!/usr/bin/env bash
# A hostile server's folder listing that never ends (the folder "endless" of the test server sends
# lines for as long as it is read) stops at the limit: opening the folder in the FTP pane ends with
# an alert naming the folder, the program keeps running and answers, and the rest of the server is
# still shown.
. "$(dirname "$0")/lib.sh"
desktop_start
. "$(dirname "$0")/../support/desktop_ftp.sh"
ftp_server_start faults
mkdir -p "$root/www/endless"
ftp_project
ftp_open_mode 180                                    # rows: endless 169, images 187
screenshot listed >/dev/null
click 8 169                                          # the folder endless: its triangle
wait_until 300 _qv_find_dialog >/dev/null || { screenshot no-alert >/dev/null; fail "no message came for the endless listing"; }
note "RSS at the message: $(awk '{printf "%.0f MB", $1 / 1024}' <<<"$(ps -o rss= -p "$QV_PID")")"
shot_dialog too-large Return                         # the alert names the folder (screenshot)
qv_expect_alive "after the message"
shot=$(screenshot after)
[ "$(dark_pixels "$shot" 30 180 60 14)" -gt 20 ] || fail "the server's folder is no longer shown after the message"
key ctrl+comma
wait_window '^Preferences$'
key Escape
qv_expect_alive "at the end"
qv_kill
