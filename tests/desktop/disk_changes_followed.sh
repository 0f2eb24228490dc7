#!/usr/bin/env bash
# Another program's change to an open file shows when its tab is selected or its window comes back:
# a document without unsaved edits is read again in place (the caret on its line, the view where it
# was); one with edits asks once, keep mine or take the file's text; a deleted file is said once and
# its text stays, marked changed, so that Save writes it again.
. "$(dirname "$0")/lib.sh"
desktop_start
f="$T/files/changed.rb"
cp /usr/lib/ruby/gems/3.1.0/gems/prime-0.1.2/lib/prime.rb "$f"
printf 'puts 1\n' > "$T/files/other.rb"
qv_start "$f" "$T/files/other.rb"
wait_window '^other\.rb'
tab_y=98
click 63 $tab_y
wait_window 'changed\.rb'
# The caret some screens down, a mark typed there and saved.
key ctrl+Home Page_Down Page_Down Page_Down
type_text '#A'
save_waits "$f"
line=$(grep -n '^#A' "$f" | cut -d: -f1)
[ -n "$line" ] || fail "the mark was not saved at a line start"
before=$(screenshot before)

# 1. No unsaved edits: read again on selecting the tab, the view and the caret's line kept.
click 200 $tab_y
wait_window '^other\.rb'
echo "# appended" >> "$f"
cp "$f" "$T/theirs"
click 63 $tab_y
wait_window 'changed\.rb'
sleep 0.5
_qv_no_dialog || fail "a document without edits asked before it was read again"
after=$(screenshot reread)
# The text area shows the same lines at the same places (the caret may sit elsewhere on its line).
window_origin
diff=$(compare -metric AE -fuzz 10% -crop "1000x600+$((QV_WX + 40))+$((QV_WY + 120))" "$before" "$after" null: 2>&1 | cut -d' ' -f1)
note "text area after the read: $diff pixels differ"
[ "${diff%.*}" -lt 400 ] || fail "the view moved when the file was read again ($diff pixels differ)"
type_text '#B'
save_waits "$f"
_qv_no_dialog || fail "the save asked about another program's change already read"
awk -v n="$line" 'NR == n { $0 = "#B" $0 } { print }' "$T/theirs" > "$T/expected"
expect_bytes "$f" "$T/expected"

# 2. Unsaved edits, window minimised and back: asked once; keeping mine, Save writes mine unasked.
type_text '#C'
sed -i 's/^#B#A/#E#B#A/' "$f"
xdotool windowminimize --sync "$QV_WINDOW" 2>/dev/null || xdotool windowminimize "$QV_WINDOW"
# Brought back only once it is away, as a person would.
wait_until "$QV_WAIT" bash -c "! xdotool search --onlyvisible --pid $QV_PID 2>/dev/null | grep -qx '$QV_WINDOW'" ||
  fail "the window was not minimised within ${QV_WAIT} s"
focus_window "$QV_WINDOW"
editor=$QV_WINDOW
shot_dialog asked Return                            # Keep My Changes (the default)
QV_WINDOW=$editor
focus_window "$QV_WINDOW"
click 200 $tab_y
click 63 $tab_y
wait_window 'changed\.rb'
sleep 0.5
_qv_no_dialog || fail "the same change was asked about twice"
save_waits "$f"
_qv_no_dialog || fail "the save asked again after Keep My Changes"
awk -v n="$line" 'NR == n { $0 = "#B#C" substr($0, 3) } { print }' "$T/expected" > "$T/expected2"
expect_bytes "$f" "$T/expected2"

# Unsaved edits again, and this time the file's text is taken.
type_text '#D'
sed -i 's/^#B#C#A/#F#A/' "$f"
cp "$f" "$T/theirs2"
click 200 $tab_y
click 63 $tab_y
wait_dialog
key Tab Return                                      # Take the File's Text
wait_no_dialog
QV_WINDOW=$editor
focus_window "$QV_WINDOW"
sleep 0.5
type_text '#G'
save_waits "$f"
awk -v n="$line" 'NR == n { $0 = "#G" $0 } { print }' "$T/theirs2" > "$T/expected3"
expect_bytes "$f" "$T/expected3"

# 3. Deleted: said once; the text stays, marked modified, and Save makes the file again.
rm "$f"
click 200 $tab_y
click 63 $tab_y
shot_dialog deleted Return
QV_WINDOW=$editor
focus_window "$QV_WINDOW"
wait_window '^\*changed\.rb'
click 200 $tab_y
click 63 $tab_y
sleep 0.5
_qv_no_dialog || fail "the deletion was reported twice"
key ctrl+s
wait_until "$QV_WAIT" test -f "$f" || fail "Save did not write the deleted file again"
expect_bytes "$f" "$T/expected3"
qv_expect_alive "after following the file's changes"
qv_quit
