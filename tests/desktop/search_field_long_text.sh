#!/usr/bin/env bash
# The toolbar's search field looks for its whole text, however long: with a 300-byte text whose first
# 255 bytes also stand on line 2, Return finds line 200, the only line holding all of it, and shows it
# selected in the middle of the text (a cut text would stop at line 2, at the top).
. "$(dirname "$0")/lib.sh"
desktop_start
long=$(printf 'a%.0s' $(seq 1 299))
{
  echo "// start"
  echo "${long}a"
  for i in $(seq 3 199); do echo "// line $i"; done
  echo "${long}Z"
  for i in $(seq 201 400); do echo "// line $i"; done
} >"$T/files/long.js"
qv_start "$T/files/long.js"
wait_window 'long\.js'
key ctrl+Home
click 898 46
type_text "${long}Z" 5
key Return
shot=$(screenshot found)
window_origin
# The selection's rows in the column where the lines begin; the text's rows span the gutter's column.
read -r top length < <(convert "$shot" -crop "1x900+$((QV_WX + 3))+0" +repage txt:- |
  awk 'NR > 1 { split($1, a, /[,:]/); print a[2], $3 }' |
  awk '{ if ($2 != last) { if (n > best) { best = n; bt = start } start = $1; n = 0 } n++; last = $2 }
       END { if (n > best) { best = n; bt = start } print bt, best }')
sel=$(convert "$shot" -crop "1x900+$((QV_WX + 72))+0" +repage txt:- | grep -i '#B5D5FF' | cut -d, -f2 | cut -d: -f1 |
  awk '{ s += $1; n++ } END { if (n) print int(s / n) }')
[ -n "$sel" ] || fail "no selection in view after the search"
middle=$((top + (length - 16) / 2))
[ $((sel - middle)) -le 30 ] && [ $((middle - sel)) -le 30 ] ||
  fail "the selection is $((sel - middle)) pixels from the middle: the search did not find line 200"
qv_expect_alive "after the search"
qv_quit
