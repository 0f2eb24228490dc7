#!/usr/bin/env bash
# Check Syntax (Shift+Ctrl+K) lists what the checker says: every perl message with its place is a
# row at its line (a Debian module with errors put in, and a 3-line script), tidy's warnings on a
# Debian page are rows too, and a row leads to its line on every click, a double-click and the keys.
. "$(dirname "$0")/lib.sh"
desktop_start
pl="$T/files/one_err.pl"
printf 'use strict;\nmy $a = 1;\nprint $zz;\n' > "$pl"
pm="$T/files/ParseWords.pm"
# Two undeclared globals under "use strict", at lines 40 and 51 of the copy.
awk 'NR == 40 { print "$zz_one = 1;" } NR == 50 { print "$zz_two = 2;" } { print }' \
  /usr/share/perl/5.36.0/Text/ParseWords.pm > "$pm"
page="$T/files/users-and-groups.html"
cp /usr/share/doc/base-passwd/users-and-groups.html "$page"
for f in "$pl" "$pm"; do ! perl -c "$f" >/dev/null 2>&1 || fail "$(basename "$f") should not compile"; done

# The error pane opens above the text, under the tabs: its rows, 18 pixels high, start under its
# 32-pixel toolbar.
PANE_TOP=109
# row_ink SHOT N: the ink of the Nth row of the error pane.
row_ink() { dark_pixels "$1" 40 $(( PANE_TOP + 32 + 18 * ($2 - 1) + 2 )) 700 14; }
row_y() { echo $(( PANE_TOP + 32 + 18 * ($1 - 1) + 9 )); }
# check_and_wait_rows NAME N: Shift+Ctrl+K, then a wait until the pane shows its Nth row (the
# check is over: perl and tidy print everything before they end).
check_and_wait_rows() {
  key shift+ctrl+k
  local i ink=0 shot
  for i in $(seq 1 100); do
    shot=$(screenshot "$1")
    ink=$(row_ink "$shot" "$2")
    [ "$ink" -gt 100 ] && break
    sleep 0.2
  done
  [ "$ink" -gt 100 ] || fail "row $2 of the error pane was not shown for $1 ($ink dark pixels)"
  settle
}
saved_after() { local stamp; stamp=$(file_stamp "$1"); key ctrl+s; wait_file_changed "$1" "$stamp"; }

# 1. The three-line script: the one message perl prints is a row, and the check went to line 3.
qv_start "$pl"
wait_window 'one_err\.pl'
check_and_wait_rows one-error 1
key Left
type_text '# '
saved_after "$pl"
printf 'use strict;\nmy $a = 1;\n# print $zz;\n' > "$T/expected"
expect_bytes "$pl" "$T/expected"

# 2. The module: a row per message. A click on the row already selected shows its line again
# (selected in the text), Return then puts the keys there; a double-click does both at once.
key ctrl+o
choose_file '^Open' "$pm"
wait_window 'ParseWords\.pm'
check_and_wait_rows module 3
key ctrl+End
end_shot=$(screenshot module-at-end)
click 200 "$(row_y 1)"
shot=$(screenshot module-row-clicked-again)
# The view went back from the end of the file to the row's line (shown selected, the list keeping the keys).
window_origin
moved=$(compare -metric AE -fuzz 10% -crop "800x450+$((QV_WX + 40))+$((QV_WY + 250))" "$end_shot" "$shot" null: 2>&1 | cut -d' ' -f1)
[ "${moved%.*}" -gt 5000 ] || fail "a click on the selected row did not show its line ($moved pixels changed)"
key Return
key Left
type_text 'our '
key ctrl+End
double_click 200 "$(row_y 2)"
key Left
type_text 'our '
saved_after "$pm"
awk 'NR == 40 { print "our $zz_one = 1;" } NR == 50 { print "our $zz_two = 2;" } { print }' \
  /usr/share/perl/5.36.0/Text/ParseWords.pm > "$T/expected"
expect_bytes "$pm" "$T/expected"
perl -c "$pm" >/dev/null 2>&1 || fail "the module still fails its check after both rows led to their lines"

# 3. The page: tidy's warnings are rows; the keys move between them and to their lines.
key ctrl+o
choose_file '^Open' "$page"
wait_window 'users-and-groups\.html'
check_and_wait_rows page 3
click 200 "$(row_y 1)"
key Down Return
key Left
type_text 'x'
saved_after "$page"
line=$(tidy -e /usr/share/doc/base-passwd/users-and-groups.html 2>&1 | grep -m2 '^line ' | tail -n1 | awk '{print $2}')
perl -pe "s/^/x/ if \$. == $line" /usr/share/doc/base-passwd/users-and-groups.html > "$T/expected"
expect_bytes "$page" "$T/expected"
qv_expect_alive "after the checks"
