#!/usr/bin/env bash
# The keyboard reaches every menu, as in any GTK program. In a document window F10 opens the first
# menu, Right the next, Return chooses: Edit > Undo brings back the text a Delete took (the saved
# bytes show it); Escape closes the menu and typing goes on in the text. Alt with a title's
# underlined letter opens that menu: Alt+O the Project menu of a project window, whose first item
# opens the Add Files dialog. Preferences, which has no menu bar, shows one for F10 while the menu is
# open. Ctrl+Page Down and Ctrl+Page Up step through its panes, and Tab through the controls of a
# pane, Space pressing the one it reached. Every step is photographed.
. "$(dirname "$0")/lib.sh"
desktop_start
f="$T/files/keys.php"
printf '<?php\necho "keys";\n' >"$f"
cp "$f" "$T/original"
qv_start "$f"
wait_window '^keys\.php$'
EDITOR=$QV_WINDOW

menu_open() { menu_geometry >/dev/null; }
wait_menu() { wait_until "$QV_WAIT" menu_open || fail "no menu opened ($*)"; }

# Everything deleted and saved: the file is empty.
key ctrl+a Delete
save_waits "$f"
[ ! -s "$f" ] || fail "the text was not deleted: $(od -c "$f" | head -n 2)"

# F10, Right, Return: Edit > Undo. Saved, the file is whole again.
key F10
wait_menu "F10 in the editor"
screenshot f10-file >/dev/null
key Right
screenshot f10-edit >/dev/null
key Return
save_waits "$f"
expect_bytes "$f" "$T/original"

# F10 and Escape: the menu closes and the keys go to the text again.
key F10
wait_menu "F10 again"
key Escape
sleep 0.3
menu_open && fail "Escape left the menu open"
key ctrl+Home
type_text 'q'
save_waits "$f"
printf 'q<?php\necho "keys";\n' >"$T/expected"
expect_bytes "$f" "$T/expected"
screenshot typed-after-escape >/dev/null

# Preferences has no menu bar: F10 shows one over its content while its first menu is open.
key ctrl+comma
wait_window '^Preferences$'
PREFS=$QV_WINDOW
height() { xwininfo -id "$PREFS" | awk '/  Height:/ {print $2}'; }
general=$(height)
key F10
wait_menu "F10 in Preferences"
screenshot preferences-f10 >/dev/null
key Escape
sleep 0.3
menu_open && fail "Escape left the menu of Preferences open"
screenshot preferences-after-f10 >/dev/null

# Ctrl+Page Down four times: General, Styles, Terminal, Paths, Servers. The window takes the Servers
# pane's height (318 below the toolbar, as a click on its button gives it).
key ctrl+Next ctrl+Next ctrl+Next ctrl+Next
wait_until 5 bash -c "[ \"\$(xwininfo -id $PREFS | awk '/  Height:/ {print \$2}')\" != '$general' ]" ||
  fail "Ctrl+Page Down did not change the pane"
servers=$(height)
shot=$(screenshot preferences-servers)
note "Preferences: $general pixels tall with General, $servers with the pane Ctrl+Page Down reached"
click 242 25                                        # the Servers button: the same pane, the same height
[ "$(height)" = "$servers" ] || fail "four Ctrl+Page Down gave a $servers pixel pane, the Servers button $(height)"
# Ctrl+Page Down from the last pane wraps to the first, Ctrl+Page Up goes back.
key ctrl+Next
[ "$(height)" != "$servers" ] || fail "Ctrl+Page Down stayed on Servers"
key ctrl+Prior
[ "$(height)" = "$servers" ] || fail "Ctrl+Page Up did not go back to Servers"
key ctrl+Prior ctrl+Prior ctrl+Prior ctrl+Prior
[ "$(height)" = "$general" ] || fail "Ctrl+Page Up did not reach General"
# Tab goes through every control of a pane in reading order: in Servers the list, then the + under
# it (the fields beside the list are off until a server is chosen); Space presses +, which adds a
# server. Closed, the window stores it.
key Tab
screenshot general-tab >/dev/null
key ctrl+Next ctrl+Next ctrl+Next ctrl+Next
[ "$(height)" = "$servers" ] || fail "Ctrl+Page Down did not reach Servers again"
key Tab Tab
screenshot servers-tab-to-add >/dev/null
key space
screenshot servers-added >/dev/null
key ctrl+w
wait_no_window '^Preferences$'
items=$(stored_data_items FTPServers)
[ "$(echo "$items" | grep -c .)" = 1 ] || fail "Tab, Tab and Space in Servers stored $(echo "$items" | grep -c .) servers, not 1"
[ "$(pascal_at "$items" 0)" = untitled ] || fail "the server added is named '$(pascal_at "$items" 0)'"

qv_expect_alive "after the keys"
QV_WINDOW=$EDITOR
focus_window "$EDITOR"
qv_quit

# A project window: Alt+O opens the Project menu (its letter: File, Edit, Find, Run and Preview
# took F, E, i, R and P), and Return on its first item, Add Files…, opens the file chooser.
template_project
qv_start "$bundle"
wait_window '^Site\.qvproj$'
# Alt held: the titles show their letters underlined.
xdotool keydown alt
sleep 0.5
screenshot alt-held >/dev/null
xdotool keyup alt
settle
key alt+o
wait_menu "Alt+O"
screenshot alt-o-project-menu >/dev/null
read -r mx my mw mh < <(menu_geometry)
window_origin
note "the Project menu opened at x $((mx - QV_WX)) of the window, $mw wide"
[ $((mx - QV_WX)) -gt 150 ] || fail "Alt+O opened a menu at x $((mx - QV_WX)), not the Project menu"
PROJECT=$QV_WINDOW
key Return
wait_window '^Open$'
screenshot add-files >/dev/null
key Escape
wait_no_window '^Open$'
qv_expect_alive "after Add Files"
QV_WINDOW=$PROJECT
focus_window "$PROJECT"
qv_quit
