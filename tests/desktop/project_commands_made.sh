#!/usr/bin/env bash
# A project's commands are made where a person looks for them: the "+" above the tree with the
# COMMANDS group selected adds a command row, and in Edit > Macros… with the library "Project"
# chosen "+" adds a command to the project's own library, which is stored in the project.
. "$(dirname "$0")/lib.sh"
desktop_start
P="$T/files/Site"
D="$P/Site.qvproj/Contents/Resources/Data"
mkdir -p "$D" "$P/Site.qvproj/Contents/Resources/Preferences" "$P/Sources"

printf 'x' > "$T/files/page.php"
qv_start "$P/Site.qvproj"
wait_window 'Site'
main=$QV_WINDOW
menu_pick 6 1                                        # Project > Add Files…
choose_file '^Open$' "$T/files/page.php"
wait_window '^Site\.qvproj$'
# Edit > Macros… with the project's window in front and no library of its own yet: the library
# "Project", then "+".
click 20 10
key Right Up Up Return
wait_window '^Macros$'
macros=$QV_WINDOW
[ ! -e "$D/project.macros.plist" ] || fail "the project has a library before any command was made"
click 183 25
menu_choose 9 library-menu                          # Project
click 33 360                                         # +
sleep 0.5
_qv_no_dialog || fail "+ with the library Project asked instead of adding a command"
screenshot macro-added >/dev/null
key ctrl+w
wait_no_window '^Macros$'
grep -q '<string>untitled</string>' "$D/project.macros.plist" 2>/dev/null ||
  fail "the macro editor's + stored no command in the project: $(cat "$D/project.macros.plist" 2>&1)"
QV_WINDOW=$main
focus_window "$main"
# Window-local places: the file's row under SOURCES, the COMMANDS group's row below the other
# groups, the "+" above the tree.
PAGE_Y=159 COMMANDS_Y=233 NEW_Y=251
click 80 $COMMANDS_Y
screenshot group-selected >/dev/null
click 12 98
screenshot command-added >/dev/null
qv_expect_alive "after adding a command"
# The new row is the command's: File Info… edits it, Done stores it in the project's library.
click 80 $NEW_Y 3
menu_choose 1
wait_window '^Command$'
click 190 31
key ctrl+a
type_text 'Stamp'
click 200 225
key ctrl+a
type_text 'made by the project'
screenshot command-edited >/dev/null
click 389 348   # Done
wait_no_window '^Command$'
grep -q '<string>made by the project</string>' "$D/project.macros.plist" ||
  fail "the project's library lacks the new command: $(cat "$D/project.macros.plist" 2>&1)"
grep -q '<string>Stamp</string>' "$D/project.macros.plist" || fail "the project's library lacks the command's title"
# Run from its row: a double-click puts its text into the file in front.
QV_WINDOW=$main
focus_window "$main"
double_click 60 $PAGE_Y
wait_window 'page\.php'
[ "$QV_WINDOW" = "$main" ] || fail "the file did not open in the project's window"
key ctrl+End
double_click 80 $NEW_Y
screenshot command-run >/dev/null
stamp=$(file_stamp "$T/files/page.php")
key ctrl+s
wait_file_changed "$T/files/page.php" "$stamp"
printf 'xmade by the project' > "$T/expected"
expect_bytes "$T/files/page.php" "$T/expected"
qv_expect_alive "after running the project's command"
