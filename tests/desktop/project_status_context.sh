#!/usr/bin/env bash
# The bottom bar of a project's window tells the context of the last edit: typing in a comment says
# so; typing in plain code, where there is no context, leaves the bar blank (never an inner name
# such as "empty").
. "$(dirname "$0")/lib.sh"
desktop_start
mkdir -p "$T/files/site"
printf '<?php\n/* note */\n$count = 1;\n' > "$T/files/site/a.php"
qv_start "$T/files/site"
wait_window 'Create New Project'
key Return
wait_window 'site Project'
main=$QV_WINDOW
click 9 142                                          # the Sources group's triangle
settle
double_click 60 159                                  # a.php
wait_until "$QV_WAIT" bash -c "[ \"\$(xdotool getwindowname $main)\" = a.php ]" || fail "a.php did not open"
# The bottom bar: its text sits left, below the editor pane.
eval "$(xdotool getwindowgeometry --shell "$main")"
bar_ink() { dark_pixels "$(screenshot "$1")" 250 $((HEIGHT - 22)) 400 16; }
key ctrl+Home Down End Left Left Left
type_text ' more'
told() { [ "$(bar_ink comment)" -gt 20 ]; }
wait_until 10 told ||
  fail "typing in a comment shows no context in the bottom bar"
key ctrl+End
type_text '$total'
sleep 1
[ "$(bar_ink code)" -le 5 ] || fail "typing in plain code shows a context in the bottom bar"
qv_expect_alive "after typing"
qv_kill
