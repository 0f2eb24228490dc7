#!/usr/bin/env bash
# Run > Stop (Ctrl+.) is enabled only while a run goes on, and stops it; Run > Compile is disabled
# for a file outside a project, as the toolbar's Compile is. The menu is read from the screen: an
# enabled item's label is dark, a disabled one's grey.
. "$(dirname "$0")/lib.sh"
desktop_start
printf '<?php\nsleep(60);\necho "done\\n";\n' > "$T/files/sleep.php"
qv_start "$T/files/sleep.php"
wait_window 'sleep\.php'
# The labels of Stop and Compile (rows 7 and 8 of the Run menu) within the open menu.
labels() {
  local x y w h
  read -r x y w h < <(popup_geometry) || fail "no Run menu"
  echo "$(screen_dark_pixels "$1" $((x + 20)) $((y + 153)) 80 20) $(screen_dark_pixels "$1" $((x + 20)) $((y + 178)) 80 20)"
}
# read_run_menu NAME: the Run menu opened and photographed as NAME; the ink of its Stop and Compile
# labels in `stop` and `compile`; the menu closed again.
read_run_menu() {
  local shot
  click 20 10; key Right Right Right; wait_popup
  shot=$(screenshot "$1")
  read -r stop compile < <(labels "$shot")
  key Escape
}
running() { pgrep -f "source_file=$T/files/sleep.php" >/dev/null; }
stopped() { ! running; }

read_run_menu idle
[ "$stop" -eq 0 ] || fail "Stop is enabled with nothing running ($stop dark pixels)"
[ "$compile" -eq 0 ] || fail "Compile is enabled for a file outside a project ($compile dark pixels)"

key ctrl+r
wait_until "$QV_WAIT" running || fail "Ctrl+R started no run"
read_run_menu running
[ "$stop" -gt 0 ] || fail "Stop is disabled while the script runs"
key ctrl+period
wait_until "$QV_WAIT" stopped || fail "Ctrl+. did not stop the run"
read_run_menu stopped
[ "$stop" -eq 0 ] || fail "Stop is still enabled after the run was stopped"
qv_expect_alive "after stopping the run"
qv_quit
