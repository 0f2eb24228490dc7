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
qv_start "$T/files/jump.js"
wait_window 'jump\.js'
key ctrl+Home
click 898 46
type_text 'target'
key Return
selection_centred found

# The find pane: Return finds the next one, Ctrl+G wraps round to the first.
key ctrl+f
key ctrl+a
type_text 'target'
key Return
selection_centred next
key ctrl+g
selection_centred wrapped
key Escape

# A function chosen from the pop-up, far above.
click 70 124
wait_popup
xdotool mousemove 1350 880
settle
key Down Return
selection_centred function
type_text 'X'
awk 'NR == 30 { next } NR == 31 { $0 = "X" $0 } { print }' "$T/files/jump.js" > "$T/expected"
save_waits "$T/files/jump.js"
expect_bytes "$T/files/jump.js" "$T/expected"
qv_expect_alive "after the jumps"
qv_quit
