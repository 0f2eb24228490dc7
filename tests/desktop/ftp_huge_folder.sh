#!/usr/bin/env bash
# A server folder of 200,000 files (and the folder "images") lists in the FTP pane: after the
# listing is in, Ctrl+End in the list goes to the last row ("images", under f199999.txt, at the
# list's foot in the screenshot), and the program still answers keys (Preferences opens).
. "$(dirname "$0")/lib.sh"
desktop_start
. "$(dirname "$0")/../support/desktop_ftp.sh"
ftp_server_start
/usr/bin/python3 -c '
import os, sys
d = sys.argv[1]
for i in range(int(sys.argv[2])):
    os.close(os.open(os.path.join(d, "f%06d.txt" % i), os.O_CREAT | os.O_WRONLY, 0o644))
' "$root/www" "${QV_HUGE_COUNT:-200000}"
ftp_project
qv_start "$bundle"
wait_window '^Site\.qvproj$'
window=$QV_WINDOW
settle
# The pane lists the server as the window opens: the menu is opened first and the keys follow once
# it shows, so none reach the window while the listing comes in.
click 20 10
wait_popup
key Right Right Right Right Right Right Down Down
screenshot window-menu >/dev/null
key Return
# Rows: f000000.txt 169, f000001.txt 187. The listing (about 12 s of the server's own) is in when the
# second row shows a name.
# The FTP pane is the one shown when its header has the Size title.
listed() {
  local shot
  ! popup_geometry >/dev/null && shot=$(screenshot listing) && [ "$(dark_pixels "$shot" 125 145 25 12)" -gt 4 ] &&
    [ "$(dark_pixels "$shot" 40 "$1" 60 12)" -gt 20 ]
}
wait_until 150 listed 182 || { screenshot not-listed >/dev/null; fail "the FTP pane shows no listing of the big folder"; }
qv_expect_alive "after the listing"
screenshot first >/dev/null
click 65 187                                       # f000001.txt
key ctrl+End
settle

# The last row is selected and scrolled into view: the highlight sits at the list's foot.
highlighted() { awk "BEGIN {exit !($(light_fraction "$(screenshot end)" 150 460 40 8) < 0.5)}"; }
wait_until "$QV_WAIT" highlighted || fail "the last row is not selected at the list's foot after Ctrl+End"
qv_expect_alive "after End"
key ctrl+comma
wait_window '^Preferences$'
key Escape
QV_WINDOW=$window
focus_window "$window"
qv_expect_alive "at the end"
qv_quit
