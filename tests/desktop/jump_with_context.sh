#!/usr/bin/env bash
# What a search or the functions pop-up jumps to far away shows in the middle of the text, with as
# many lines above it as below (screenshots): the toolbar's search, the find pane's Return and Find
# Next (Ctrl+G, wrapping round to the start), and a function chosen from "< functions >". The target
# is selected each time (the next key replaces it; the bytes on disk show which one was found).
. "$(dirname "$0")/lib.sh"
desktop_start
{
  for i in $(seq 1 29); do echo "// line $i"; done
  echo "function early_one() {"
  for i in $(seq 31 199); do echo "// line $i"; done
  echo "var target = 1;"
  for i in $(seq 201 299); do echo "// line $i"; done
  echo "var target = 2;"
  for i in $(seq 301 400); do echo "// line $i"; done
} > "$T/files/jump.js"
# centred NAME: the selection (in the column of the targets' first letters) lies in the middle of the
# text's rows, which the gutter's grey column spans (less the horizontal scroll bar under them).
centred() {
  local shot top length sel
  shot=$(screenshot "$1")
  window_origin
  read -r top length < <(convert "$shot" -crop "1x900+$((QV_WX + 3))+0" +repage txt:- |
    awk 'NR > 1 { split($1, a, /[,:]/); print a[2], $3 }' |
    awk '{ if ($2 != last) { if (n > best) { best = n; bt = start } start = $1; n = 0 } n++; last = $2 }
         END { if (n > best) { best = n; bt = start } print bt, best }')
  sel=$(convert "$shot" -crop "1x900+$((QV_WX + 72))+0" +repage txt:- | grep -i '#B5D5FF' | cut -d, -f2 | cut -d: -f1 |
    awk '{ s += $1; n++ } END { if (n) print int(s / n) }')
  [ -n "$sel" ] || fail "$1: no selection in view"
  local middle=$((top + (length - 16) / 2))
  note "$1: selection centred at $((sel - QV_WY)), the text's middle at $((middle - QV_WY))"
  [ $((sel - middle)) -le 30 ] && [ $((middle - sel)) -le 30 ] ||
    fail "$1: the target is $((sel - middle)) pixels from the middle of the text"
}
qv_start "$T/files/jump.js"
wait_window 'jump\.js'
key ctrl+Home
click 898 46
type_text 'target'
key Return
centred found

# The find pane: Return finds the next one, Ctrl+G wraps round to the first.
key ctrl+f
key ctrl+a
type_text 'target'
key Return
centred next
key ctrl+g
centred wrapped
key Escape

# A function chosen from the pop-up, far above.
click 70 124
wait_popup
xdotool mousemove 1350 880
settle
key Down Return
centred function
type_text 'X'
awk 'NR == 30 { next } NR == 31 { $0 = "X" $0 } { print }' "$T/files/jump.js" > "$T/expected"
save_waits "$T/files/jump.js"
expect_bytes "$T/files/jump.js" "$T/expected"
qv_expect_alive "after the jumps"
qv_quit
