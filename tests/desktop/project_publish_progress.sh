#!/usr/bin/env bash
# Publish of a project of 64 files (every tenth page 200 KB) to a server that takes stored bytes
# slowly: while it runs, the project window's lower toolbar tells which file of how many is going
# and the bytes so far, and the window still answers (the Sources group opens); the progress goes
# when the batch ends, and every file is on the server with equal bytes, though the server takes
# no more than four connections at once from one address (the program uses two).
. "$(dirname "$0")/lib.sh"
desktop_start
. "$(dirname "$0")/../support/desktop_ftp.sh"
FTP_MAX_CONS_PER_IP=4 ftp_server_start faults 16000
ftp_site_project 60
# The lower toolbar's room right of its two buttons.
progress_ink() { dark_pixels "$1" 90 92 150 14; }
shot=$(screenshot before)
[ "$(progress_ink "$shot")" -lt 5 ] || fail "the lower toolbar shows text before any upload"
[ "$(dark_pixels "$shot" 40 236 120 40)" -lt 5 ] || fail "rows show below the groups before Sources is opened"
published() { local f; for f in "${files[@]}"; do cmp -s "$site/$f" "$root/www/$f" || return 1; done; }
key shift+ctrl+u                                     # Project > Publish Changes
shows_progress() { [ "$(progress_ink "$(screenshot running)")" -gt 40 ]; }
wait_until "$QV_WAIT" shows_progress || fail "no progress shows while the files go"
published && fail "the publish ended before its progress could be seen"
click 8 142                                          # the Sources group's triangle
opened() { [ "$(dark_pixels "$(screenshot sources-open)" 40 236 120 40)" -gt 20 ]; }
wait_until "$QV_WAIT" opened || fail "the Sources group did not open while the files went"
published && fail "the publish ended before the window was tried"
qv_expect_alive "while publishing"
wait_until 120 published || { screenshot not-published >/dev/null; fail "Publish did not put every file on the server"; }
gone() { [ "$(progress_ink "$(screenshot published)")" -lt 5 ]; }
wait_until "$QV_WAIT" gone || fail "the progress stayed after the last file went"
[ -z "$(find "$root/www" -name '.~*')" ] || fail "Publish left temporary files: $(ls -a "$root/www")"
qv_expect_alive "at the end"
qv_kill
