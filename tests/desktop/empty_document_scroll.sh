#!/usr/bin/env bash
# The horizontal scroll bar follows the text's widest line: an empty document and one whose lines
# fit have nothing to scroll (no thumb in the bar), a line wider than the window gives the bar a
# thumb. Photographed.
. "$(dirname "$0")/lib.sh"
desktop_start
: > "$T/files/empty.txt"
qv_start "$T/files/empty.txt"
wait_window '^empty\.txt$'
window_origin
h=$(xwininfo -id "$QV_WINDOW" | awk '/  Height:/ {print $2}')
# The bar's thumb: a darker grey than its trough, along the window's bottom above the status line.
thumb() { convert "$1" -crop "700x6+$((QV_WX + 20))+$((QV_WY + h - 30))" +repage -colorspace Gray -threshold 75% -negate -format '%[fx:round(mean*w*h)]' info:; }
shot=$(screenshot empty)
[ "$(thumb "$shot")" -lt 50 ] || fail "the bar of an empty document has a thumb ($(thumb "$shot") dark pixels)"
type_text "short line"
shot=$(screenshot fitting)
[ "$(thumb "$shot")" -lt 50 ] || fail "a line that fits gives the bar a thumb ($(thumb "$shot") dark pixels)"
key Return
type_text "$(printf 'wide%.0s ' $(seq 1 80))"
shot=$(screenshot wide)
[ "$(thumb "$shot")" -gt 500 ] || fail "a line wider than the window gives the bar no thumb ($(thumb "$shot") dark pixels)"
qv_expect_alive "after typing"
key ctrl+s
wait_until "$QV_WAIT" test -s "$T/files/empty.txt" || fail "the typed text was not saved"
printf 'short line\n%s' "$(printf 'wide%.0s ' $(seq 1 80))" > "$T/expected"
expect_bytes "$T/files/empty.txt" "$T/expected"
qv_quit
