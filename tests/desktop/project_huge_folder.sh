#!/usr/bin/env bash
# A new project made from a folder of 200,000 small PHP files: the project window comes (its
# making shows the progress sheet meanwhile), the Sources group opens on rows named after the
# files in order, and the program still answers keys (Preferences opens). A second folder of 20,000
# files dropped from another program among the Sources rows comes in there as a folder row with its files, in
# order, and the project file keeps them.
. "$(dirname "$0")/lib.sh"
desktop_start
site="$T/files/site"
mkdir -p "$site"
more="$T/files/more"
mkdir -p "$more"
write_files() {
  /usr/bin/python3 -c '
import os, sys
d = sys.argv[1]
for i in range(int(sys.argv[2])):
    with open(os.path.join(d, sys.argv[3] % i), "w") as f:
        f.write("<?php echo %d;\n" % i)
' "$@"
}
write_files "$site" "${QV_HUGE_COUNT:-200000}" p%06d.php
added=${QV_ADDED_COUNT:-20000}
write_files "$more" "$added" q%05d.php
qv_start "$site"
wait_window 'Create New Project'
key Return
# Making the project reads every file's name; the limit is for a slow machine, not a measure.
QV_WAIT=240 wait_window 'site Project'
project=$QV_WINDOW
settle
qv_expect_alive "after the project was made"
[ -n "$(find "$T/files" -maxdepth 2 -name '*.qvproj' -print -quit)" ] || fail "no project bundle was made"
click 8 142                                          # the Sources group's triangle
# Rows: p000000.php 160, p000001.php 178, ... each with its name.
rows_shown() {
  local shot
  shot=$(screenshot sources) && [ "$(dark_pixels "$shot" 50 154 80 12)" -gt 20 ] &&
    [ "$(dark_pixels "$shot" 50 370 80 12)" -gt 20 ]
}
wait_until "$QV_WAIT" rows_shown || fail "the Sources group shows no rows of the folder's files"
qv_expect_alive "after Sources opened"
key ctrl+comma
wait_window '^Preferences$'
key Escape
QV_WINDOW=$project
focus_window "$project"

# The second folder, dragged from another program onto the third file's row.
drag_source "$more" more
trap 'kill "$SOURCE_PID" 2>/dev/null; _qv_cleanup' EXIT
wait_window '^Drag Source$'
source=$QV_WINDOW
QV_WINDOW=$project
window_origin
tx=$((QV_WX + 80)); ty=$((QV_WY + 196))
QV_WINDOW=$source
window_origin
sx=$((QV_WX + 100)); sy=$((QV_WY + 60))
QV_WINDOW=$project
before=$(dark_pixels "$(screenshot before-drop)" 16 207 12 14)
QV_WINDOW=$source
drag_to "$sx" "$sy" "$tx" "$ty" 20 drag-over
QV_WINDOW=$project
# The folder's row goes where it was dropped, open on its files' rows.
started=$SECONDS
# The row below the drop mark turns from a file's into the folder's: its open triangle shows.
folder_rows_shown() {
  qv_alive || return 0
  local shot
  shot=$(screenshot added) && [ "$(dark_pixels "$shot" 16 207 12 14)" -gt $((before + 8)) ]
}
QV_WAIT=240 wait_until 240 folder_rows_shown || fail "the added folder's rows do not show"
kill "$SOURCE_PID" 2>/dev/null
focus_window "$project"
screenshot added >/dev/null
qv_expect_alive "after the folder was added"
note "the folder of $added files came in within $((SECONDS - started)) s"
bundle=$(find "$T/files" -maxdepth 2 -name '*.qvproj' -print -quit)
sources=$(find "$bundle" -name sources.plist -print -quit)
stamp=$(file_stamp "$sources")
key ctrl+w
QV_WAIT=120 wait_file_changed "$sources" "$stamp"
group_rows "$sources" | tr -d '\000' >"$T/rows.txt"
grep -a -q 'FOLD.*more' "$T/rows.txt" || fail "the project file has no row of the folder"
grep -a -o 'q[0-9]*\.php' "$T/rows.txt" >"$T/added.txt"
[ "$(wc -l <"$T/added.txt")" -eq "$added" ] || fail "the project file keeps $(wc -l <"$T/added.txt") of the $added added files"
seq -f 'q%05g.php' 0 $((added - 1)) | cmp -s - "$T/added.txt" || fail "the added files are not kept in order"
qv_expect_alive "at the end"
qv_quit
