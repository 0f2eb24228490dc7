#!/usr/bin/env bash
# Saving a remote file never harms the server's copy: a 2 MB file opened from the FTP pane is
# edited and saved while the server (pyftpdlib, taking stored bytes slowly) is killed midway; the
# alert says how much was sent, the server's file is whole and unchanged, and the tab stays
# modified, so closing it asks. Then a store the server refuses at its end (552) leaves the
# server's file as it was and no temporary file behind.
. "$(dirname "$0")/lib.sh"
desktop_start
. "$(dirname "$0")/../support/desktop_ftp.sh"
ftp_server_start faults 150000
/usr/bin/python3 - "$root/www/big.txt" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    for i in range(30000):
        f.write("line %05d of the big remote file, which a slow server takes a while to store\n" % i)
PY
cp "$root/www/big.txt" "$T/big-before"
printf 'kept on the server\n' >"$root/www/full.txt"
ftp_project
ftp_open_mode 176
screenshot listed >/dev/null

# big.txt is the first row.
double_click 65 169
downloaded() { find "$T/run" "$T/tmp" -path '*/Quorvel FTP/*/big.txt' 2>/dev/null | grep -q .; }
wait_until 30 downloaded || fail "big.txt was not downloaded"
wait_until 30 bash -c "xdotool search --onlyvisible --name 'big\.txt' >/dev/null" || fail "no window shows big.txt"
settle; settle
screenshot opened >/dev/null
key ctrl+End
type_text 'an edit'
key ctrl+s
# The bytes go to a temporary name beside big.txt; once some have come, the server dies.
arriving() { [ -n "$(find "$root/www" -name '.~big.txt.*' -size +300k 2>/dev/null)" ]; }
wait_until 30 arriving || { screenshot no-store >/dev/null; fail "no store of big.txt began on the server"; }
kill -9 "$FTP_PID"; wait "$FTP_PID" 2>/dev/null
wait_dialog
screenshot connection-lost >/dev/null
key Return
wait_dialog_closed
cmp -s "$root/www/big.txt" "$T/big-before" || fail "the server's big.txt was changed by the failed store"
focus_window "$QV_WINDOW"
screenshot still-modified >/dev/null
# The tab is still modified: closing it asks, and Cancel keeps it.
key ctrl+w
wait_dialog
screenshot close-asks >/dev/null
key Escape
wait_dialog_closed
qv_expect_alive "after the interrupted save"

# The server again, on the same port, taking bytes at full speed.
/usr/bin/python3 "$(dirname "$0")/../support/ftp_faults_server.py" "$port" "$root" user 'p@ss:w/rd' >>"$T/ftp.log" 2>&1 &
FTP_PID=$!
wait_until 10 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null || fail "the FTP server did not start again"
# Saving again now puts the text on the server.
key ctrl+s
wait_until 30 grep -q 'an edit' "$root/www/big.txt" || { screenshot not-stored >/dev/null; fail "saving again did not store big.txt"; }
[ "$(wc -l <"$root/www/big.txt")" -eq 30000 ] || fail "the stored big.txt is not whole"
settle

# A store the server refuses once all bytes came (552): its file stays, no temporary is left.
focus_window "$QV_WINDOW"
click 65 187 3
wait_popup
xdotool mousemove 700 700; settle
key Escape
double_click 65 187
wait_until 30 bash -c "xdotool search --onlyvisible --name 'full\.txt' >/dev/null" || { screenshot no-full >/dev/null; fail "no window shows full.txt"; }
settle; settle
key ctrl+End
type_text 'more'
key ctrl+s
wait_dialog
screenshot refused >/dev/null
key Return
wait_dialog_closed
[ "$(cat "$root/www/full.txt")" = 'kept on the server' ] || fail "the refused store changed full.txt"
no_temporary() { [ -z "$(find "$root/www" -name '.~full.txt.*' 2>/dev/null)" ]; }
wait_until 10 no_temporary || fail "the refused store left its temporary file: $(ls -a "$root/www")"
qv_expect_alive "at the end"
qv_kill
