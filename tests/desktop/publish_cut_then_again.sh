#!/usr/bin/env bash
# A Publish cut midway: the server (pyftpdlib taking stored bytes slowly) is killed while a 200 KB
# page goes, its temporary half there. The report of the files that could not go fits the screen
# with its OK button on it, names each file by its path in the project with the reason, and Return
# closes it. A second Publish against a fresh server on the same folder puts every file there with
# its own bytes (sha256 per relative path) and leaves no temporary file (".~") behind: the one the
# cut store left is deleted by its exact name.
. "$(dirname "$0")/lib.sh"
desktop_start
. "$(dirname "$0")/../support/desktop_ftp.sh"
ftp_server_start faults 40000
ftp_site_project 26
key shift+ctrl+u                                     # Project > Publish Changes
arriving() { [ -n "$(find "$root/www/pages" -name '.~p0*.html.*' -size +40k 2>/dev/null)" ]; }
wait_until 60 arriving || { screenshot no-store >/dev/null; fail "no store of a large page began on the server"; }
kill -9 "$FTP_PID"; wait "$FTP_PID" 2>/dev/null
left=$(find "$root/www" -name '.~*')
[ -n "$left" ] || fail "the cut store left no temporary to clean up (the test cut nothing)"
wait_dialog
settle
shot=$(screenshot report)
eval "$(xwininfo -id "$QV_DIALOG" | awk '/Absolute upper-left Y/ {print "dy=" $4} /Height:/ {print "dh=" $2}')"
[ $((dy + dh)) -le 900 ] || fail "the report reaches below the screen ($dy + $dh px of 900)"
# The OK button is the last row of the dialog: its ink lies inside the dialog, on the screen.
[ "$(screen_dark_pixels "$shot" 0 $((dy + dh - 60)) 1400 50)" -gt 20 ] || fail "no button shows at the report's foot"
key Return
wait_dialog_closed
qv_expect_alive "after the report"

# The server again on the same folder and port, at full speed.
/usr/bin/python3 "$(dirname "$0")/../support/ftp_faults_server.py" "$port" "$root" user 'p@ss:w/rd' >>"$T/ftp.log" 2>&1 &
FTP_PID=$!
wait_until 10 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null || fail "the FTP server did not start again"
focus_window "$project"
key shift+ctrl+u                                     # Publish Changes again
published() { local f; for f in "${files[@]}"; do cmp -s "$site/$f" "$root/www/$f" || return 1; done; }
wait_until 60 published || { screenshot not-published >/dev/null; fail "the second Publish did not put every file on the server"; }
clean() { [ -z "$(find "$root" -name '.~*')" ]; }
wait_until 10 clean || fail "temporary files are left on the server: $(find "$root" -name '.~*')"
settle
screenshot published-again >/dev/null
if _qv_find_dialog >/dev/null; then screenshot alert >/dev/null; fail "an alert showed after the second Publish"; fi
(cd "$site" && sha256sum "${files[@]}") >"$T/site.sha256"
(cd "$root/www" && sha256sum --quiet -c "$T/site.sha256") || fail "files on the server differ from the site's"
qv_expect_alive "at the end"
qv_kill
