#!/usr/bin/env bash
# Undo and Redo reach the document while the keyboard focus is in a find field: Replace All in a
# Symfony class (Debian's php-symfony-console), then Ctrl+Z with the focus still in the Replace field
# and Ctrl+S: the file is as it was. Ctrl+Shift+Z brings the replacements back, and Edit > Undo from
# the menu takes them away again, and so does Ctrl+Z in the toolbar's search field; the bytes on
# disk are checked after each.
. "$(dirname "$0")/lib.sh"
desktop_start
php=/usr/share/php/Symfony/Component/Console/Application.php
[ -f "$php" ] || fail "no $php (php-symfony-console)"
f="$T/files/Application.php"
cp "$php" "$f"
sed 's/private/protected/g' "$php" > "$T/replaced"
qv_start "$f"
wait_window 'Application\.php'
win=$QV_WINDOW
key ctrl+f
type_text 'private'
# The Replace field, under the find field (the pane lies above the text).
click 330 172
type_text 'protected'
key ctrl+alt+h
wait_until "$QV_WAIT" bash -c "xdotool getwindowname $win | grep -q '\*'" || fail "Replace All changed nothing"
screenshot replaced >/dev/null
save_waits "$f"
expect_bytes "$f" "$T/replaced"

key ctrl+z
screenshot undone >/dev/null
save_waits "$f"
expect_bytes "$f" "$php"
# What is typed now still goes to the field, not to the document.
type_text 'x'
xdotool getwindowname "$win" | grep -q '\*' && fail "a key typed after the undo went into the document"
key BackSpace

key ctrl+shift+z
save_waits "$f"
expect_bytes "$f" "$T/replaced"

menu_pick 2 1 edit-menu
save_waits "$f"
expect_bytes "$f" "$php"

# The toolbar's search field is a find field too.
key ctrl+shift+z
save_waits "$f"
expect_bytes "$f" "$T/replaced"
click 898 46
type_text 'x'
key ctrl+z
screenshot search-field-undo >/dev/null
save_waits "$f"
expect_bytes "$f" "$php"
qv_expect_alive "after undoing from the find pane"
qv_quit
