#!/usr/bin/env bash
# A double-click on a server in Preferences > Servers shows it in the program's own FTP pane: the
# project window (whose project names no server) lists the server's folder; with no project window
# open, an alert names the server and says what to do, and the program goes on.
. "$(dirname "$0")/lib.sh"
desktop_start
. "$(dirname "$0")/../support/desktop_ftp.sh"
ftp_shop_server
ftp_project
plist="$bundle/Contents/Resources/Preferences/project.plist"
python3 - "$plist" <<'PY'
import re, sys
p = sys.argv[1]
s = open(p).read()
s = re.sub(r"(<key>ProjectServer</key>\s*)<string>Local</string>", r"\1<string>None</string>", s)
open(p, "w").write(s)
PY
grep -q '<string>None</string>' "$plist" || fail "the project still names a server"

# Without a project window: the alert.
printf "<?php\n" > "$T/files/a.php"
qv_start "$T/files/a.php"
wait_window '^a\.php$'
key ctrl+comma
wait_window '^Preferences$'
click 242 25     # Servers
double_click 110 117
shot_dialog alert Return
qv_expect_alive "after the alert"
qv_quit

# With the project window: its FTP pane lists the server.
qv_start "$bundle"
wait_window '^Site\.qvproj$'
window=$QV_WINDOW
settle
key ctrl+comma
wait_window '^Preferences$'
click 242 25     # Servers
double_click 110 117
QV_WINDOW=$window
# The FTP pane is shown when its header has the Size title and its first row a name.
listed() {
  local shot
  shot=$(screenshot listing) && [ "$(dark_pixels "$shot" 125 145 25 12)" -gt 4 ] &&
    [ "$(dark_pixels "$shot" 40 176 60 12)" -gt 20 ]
}
wait_until 30 listed || { screenshot not-listed >/dev/null; fail "the project window's FTP pane does not list the server"; }
_qv_no_dialog || fail "an alert came up"
qv_expect_alive "at the end"
focus_window "$window"
qv_quit
