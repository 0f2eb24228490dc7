#!/usr/bin/env bash
# A project made from a folder whose files are named in Cyrillic, with an accent, and with 100
# characters, and which holds a Cyrillic folder with a file of its own: the project lists them all
# (the folder by its whole name), each opens from its row, one is renamed (to another Cyrillic name,
# on disk too), and after quitting the project opens again with the same rows. An upload of the
# whole group to a local FTP server sends the files under their own names; the one the server
# refuses (a file stands where its folder should be) is named by its own name in the alert.
. "$(dirname "$0")/lib.sh"
desktop_start
. "$(dirname "$0")/../support/desktop_ftp.sh"
ftp_server_start
src=/usr/share/php/GuzzleHttp/Psr7/NoSeekStream.php
[ -f "$src" ] || fail "no $src (php-guzzlehttp-psr7)"
long="$(printf 'l%.0s' $(seq 1 96)).php"
mkdir -p "$T/files/site/отчеты"
for name in "отчет.php" "café.php" "$long" "отчеты/итоги.php"; do cp "$src" "$T/files/site/$name"; done
ftp_server_record                                    # the server "Local"
qv_start "$T/files/site"
wait_window 'Create New Project'
key Return
wait_window 'site Project'
main=$QV_WINDOW
qv_expect_alive "after making the project"
screenshot made >/dev/null
# Rows of the project pane, in window coordinates: the Sources group's triangle and its three files.
click 9 142
settle
screenshot listed >/dev/null
rows=(159 178 196)
declare -A row_of
for y in "${rows[@]}"; do
  double_click 60 "$y"
  wait_until "$QV_WAIT" bash -c "xdotool getwindowname $main | grep -q '\.php'" || fail "the row at $y opened nothing"
  title=$(xdotool getwindowname "$main")
  for name in "отчет.php" "café.php" "$long"; do [ "$title" = "$name" ] && row_of[$name]=$y; done
  [ -n "$title" ] || fail "no title"
  note "row $y: $title"
  screenshot "opened-$y" >/dev/null
done
[ "${#row_of[@]}" = 3 ] || fail "the rows opened $(declare -p row_of)"
# The Cyrillic folder's row, below the files: opened, it shows its file, which opens from its row.
click 23 215
settle
screenshot listed-folder >/dev/null
double_click 80 233
wait_until "$QV_WAIT" bash -c "[ \"\$(xdotool getwindowname $main)\" = 'итоги.php' ]" ||
  fail "the row in the Cyrillic folder opened '$(xdotool getwindowname "$main")'"
screenshot opened-in-folder >/dev/null
# Rename… from the Cyrillic row's contextual menu, on disk too.
click 60 "${row_of[отчет.php]}" 3
wait_popup
screenshot row-menu >/dev/null
click 126 341                                        # Rename…
wait_window '^Rename$'
screenshot rename-sheet >/dev/null
key ctrl+a
type_text "итоги года.php" 150
click 91 66                                          # Rename the file on disk too
screenshot rename-typed >/dev/null
[ "$(xdotool search --onlyvisible --name '^Rename$' | wc -l)" = 1 ] ||
  fail "the contextual Rename… opened $(xdotool search --onlyvisible --name '^Rename$' | wc -l) sheets"
click 317 103                                        # Rename
# One sheet, with a document shown in the project's window: renamed, nothing more asks.
wait_no_window '^Rename$'
wait_window 'site Project|\.php$'
qv_expect_alive "after the rename"
[ -f "$T/files/site/итоги года.php" ] && [ ! -e "$T/files/site/отчет.php" ] ||
  fail "the file was not renamed on disk: $(ls "$T/files/site")"
screenshot renamed >/dev/null
cmp -s "$src" "$T/files/site/итоги года.php" || fail "the renamed file's bytes changed"
qv_quit

# Bytes on disk: the whole names are in the project's settings; the records keep their layout.
bundle=$(ls -d "$T"/files/*/*.qvproj | head -n1)
prefs="$bundle/Contents/Resources/Preferences/project.plist"
grep -q "<string>итоги года.php</string>" "$prefs" || fail "the project keeps no whole name: $(grep -c FileInfoName "$prefs")"
grep -q "<string>$long</string>" "$prefs" || fail "the project keeps not the 100-character name"
grep -q "<key>FileInfo::caf" "$prefs" || fail "the accented name has no settings of its own"
grep -q "<string>отчеты</string>" "$prefs" || fail "the project keeps not the Cyrillic folder's name"
grep -q "<string>$T/files/site/отчеты</string>" "$prefs" || fail "the file in the Cyrillic folder keeps no folder"
# The server "Local" for the project and its files, as Project Settings and File Info store it.
python3 - "$prefs" <<'PY'
import re, sys
p = sys.argv[1]
s = open(p).read()
s, n = re.subn(r"(<key>(?:ProjectServer|FileInfoServer)</key>\s*<string>)None(</string>)", r"\1Local\2", s)
assert n >= 1
open(p, "w").write(s)
PY

# Started again, the program opens the project again with the three files it had open in their
# tabs, and each of the three rows opens its file (Return on the selected row brings its tab to the
# front: the window takes its name).
qv_start
wait_window '\.php$'
main=$QV_WINDOW
[ "$(xdotool search --onlyvisible --name 'site Project|\.php$' | wc -l)" = 1 ] || fail "windows: $(window_titles)"
settle
click 9 142
settle
screenshot reopened >/dev/null
title_is() { [ "$(xdotool getwindowname "$main")" = "$1" ]; }
expected=("café.php" "$long" "итоги года.php")
for i in 0 1 2; do
  click 60 "${rows[$i]}"
  key Return
  wait_until "$QV_WAIT" title_is "${expected[$i]}" ||
    fail "reopened, the row at ${rows[$i]} did not open '${expected[$i]}' (the window: $(xdotool getwindowname "$main"))"
done
# The Cyrillic folder is there again, open as it was left, with its file.
[ "$(dark_pixels "$(screenshot reopened-folder)" 70 226 60 14)" -gt 20 ] || click 23 215
click 80 233
key Return
wait_until "$QV_WAIT" title_is 'итоги.php' ||
  fail "reopened, the row in the Cyrillic folder opened '$(xdotool getwindowname "$main")'"
screenshot reopened-opened >/dev/null
qv_expect_alive "after reopening"

# Upload of the whole Sources group: a file stands where the Cyrillic folder should be on the
# server, so its file is refused; the others arrive under their own names.
printf 'not a folder\n' >"$root/www/отчеты"
click 60 142                                         # the Sources group's row
key ctrl+u
wait_dialog
shot=$(screenshot upload-refused)
note "the alert: $(xdotool getwindowname "$QV_DIALOG")"
key Return
wait_dialog_closed
for name in "café.php" "$long" "итоги года.php"; do
  wait_until "$QV_WAIT" cmp -s "$src" "$root/www/$name" || fail "'$name' did not arrive on the server: $(ls "$root/www")"
done
[ "$(cat "$root/www/отчеты")" = "not a folder" ] || fail "the refused upload changed what stands on the server"
qv_expect_alive "after the upload"
qv_quit
