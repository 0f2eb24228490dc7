#!/usr/bin/env bash
# The FTP pane's columns: the date shows whole, the name column starts wide enough that
# "remote.txt" and "remote.txt~" read apart, and dragging the edge between the Name and Size
# headers widens it (the Size title moves right with the pointer, the longer name shows more of
# itself); a press on a header leaves the selection as it was.
. "$(dirname "$0")/lib.sh"
desktop_start
. "$(dirname "$0")/../support/desktop_ftp.sh"
ftp_server_start
printf 'a\n' >"$root/www/remote.txt"
printf 'b\n' >"$root/www/remote.txt~"
printf 'c\n' >"$root/www/a-rather-long-remote-file-name.php"
ftp_project
# Rows: a-rather-long… 169, images 187, remote.txt 205, remote.txt~ 223; the header at 151.
ftp_open_mode 176
shot=$(screenshot start)
window_origin
# The tilde of "remote.txt~" shows: the name of the fourth row reaches further than the third's.
ink_right() {  # the rightmost dark column of a row's name cell (window-local x)
  convert "$1" -crop "80x12+$((QV_WX + 30))+$((QV_WY + $2 - 6))" +repage -colorspace Gray -threshold 45% -negate \
    -trim -format '%[fx:page.x+w]' info: 2>/dev/null
}
a=$(ink_right "$shot" 205); b=$(ink_right "$shot" 223)
[ -n "$a" ] && [ -n "$b" ] && [ "$b" -gt "$a" ] || fail "remote.txt and remote.txt~ look alike at first sight ($a, $b)"
# The date shows whole at the default widths: its cell's last ink is a digit (as tall as a digit),
# not the dots of an ellipsis, and it ends inside the list.
date_end=$(convert "$shot" -crop "130x14+$((QV_WX + 118))+$((QV_WY + 169 - 7))" +repage -colorspace Gray -threshold 45% \
  -negate -trim -format '%[fx:page.x+w]' info: 2>/dev/null)
[ -n "$date_end" ] && [ "$date_end" -lt 128 ] || fail "the date of the first row reaches the list's edge ($date_end)"
tail_height=$(convert "$shot" -crop "3x14+$((QV_WX + 118 + date_end - 3))+$((QV_WY + 169 - 7))" +repage -colorspace Gray \
  -threshold 45% -negate -trim -format '%h' info: 2>/dev/null)
[ -n "$tail_height" ] && [ "$tail_height" -ge 6 ] || fail "the date of the first row ends in an ellipsis (height $tail_height)"
click 30 205                                         # remote.txt selected
# The edge between Name and Size: the first light-to-dark step right of the Name title.
header_ink() { dark_pixels "$1" "$2" 145 26 12; }
edge=""
for x in $(seq 100 2 200); do
  if [ "$(header_ink "$shot" "$x")" -gt 4 ] && [ "$(dark_pixels "$shot" "$x" 145 2 12)" -gt 0 ]; then edge=$x; break; fi
done
[ -n "$edge" ] || fail "no Size title found in the header"
# The Size title starts about six pixels right of the edge.
edge=$((edge - 6))
note "name column edge near x=$edge"
longer_before=$(dark_pixels "$shot" 30 169 $((edge - 30)) 12)
drag_to $((QV_WX + edge)) $((QV_WY + 151)) $((QV_WX + edge + 90)) $((QV_WY + 151)) 20 dragging
settle
shot=$(screenshot widened)
[ "$(header_ink "$shot" $((edge + 90)))" -gt 4 ] || fail "the Size title did not move with the drag"
longer_after=$(dark_pixels "$shot" 30 169 $((edge + 60)) 12)
[ "$longer_after" -gt "$longer_before" ] || fail "the long name shows no more of itself ($longer_before, $longer_after)"
# The header click left the selection: remote.txt's row is still highlighted.
[ "$(light_fraction "$shot" 60 200 40 10)" != 1 ] || fail "the click on the header cleared the selection"
qv_expect_alive "at the end"
qv_quit
