#!/usr/bin/env bash
# A new project made from a folder of 200,000 small PHP files: the project window comes (its
# making shows the progress sheet meanwhile), the Sources group opens on rows named after the
# files in order, and the program still answers keys (Preferences opens).
. "$(dirname "$0")/lib.sh"
desktop_start
site="$T/files/site"
mkdir -p "$site"
/usr/bin/python3 -c '
import os, sys
d = sys.argv[1]
for i in range(int(sys.argv[2])):
    with open(os.path.join(d, "p%06d.php" % i), "w") as f:
        f.write("<?php echo %d;\n" % i)
' "$site" "${QV_HUGE_COUNT:-200000}"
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
qv_expect_alive "at the end"
qv_quit
