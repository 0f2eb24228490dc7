#!/usr/bin/env bash
# The FTP pane's contextual menu creates a file in a remote folder and deletes a remote file once
# the question is answered (both through ftp.php under /usr/bin/php); a file dragged from another program onto the list is
# uploaded into the folder shown. The server's disk is checked after each.
. "$(dirname "$0")/lib.sh"
desktop_start
. "$(dirname "$0")/../support/desktop_ftp.sh"
ftp_shop_server
printf 'body {}\n' >"$root/www/site.css"
ftp_project
ftp_open_mode 176
window=$QV_WINDOW

# New File on the images folder's row.
# (The pointer leaves the menu so that the keys alone choose.)
click 65 168 3
wait_popup
xdotool mousemove 700 700; settle
screenshot context-menu >/dev/null
key Down Down Return
wait_until 20 test -f "$root/www/images/untitled.txt" || { screenshot no-new-file >/dev/null; fail "New File made nothing on the server"; }
settle
screenshot new-file >/dev/null

# Delete on index.php's row (the images folder stays closed).
click 65 187 3
wait_popup
xdotool mousemove 700 700; settle
screenshot delete-menu >/dev/null
key Down Down Down Return
# The question: Tab moves from Cancel to Delete.
wait_dialog
key Tab Return
wait_dialog_closed
wait_until 20 bash -c "! test -e '$root/www/index.php'" || { screenshot not-deleted >/dev/null; fail "Delete left index.php on the server"; }
settle
screenshot deleted >/dev/null

# A drag from another program: a small GTK window offers a local file as a uri-list.
printf '<p>dropped</p>\n' >"$T/files/dropped.html"
drag_source "$T/files/dropped.html" dropped.html
trap 'kill "$SOURCE_PID" "$FTP_PID" 2>/dev/null; _qv_cleanup' EXIT
drag_points "$window" 60 300
drag_to "$sx" "$sy" "$tx" "$ty" 20 drag-over
wait_until 20 test -f "$root/www/dropped.html" || { screenshot not-dropped >/dev/null; fail "the dropped file was not uploaded"; }
wait_until 10 cmp -s "$root/www/dropped.html" "$T/files/dropped.html" || fail "the uploaded file differs from the dropped one"
settle
screenshot dropped >/dev/null
qv_expect_alive "after the drop"
kill "$SOURCE_PID" 2>/dev/null
focus_window "$window"
qv_quit
