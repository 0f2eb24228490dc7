#!/usr/bin/env bash
# A shell command of the user's macros whose output goes to the error list shows why it failed: a
# command that is not found and one that ends with a status other than 0 put their messages and
# their status into the error pane, and the text is left as it was.
. "$(dirname "$0")/lib.sh"
desktop_start
user_macros '
d["nosuch"] = {"action": "shell", "output": "error list", "public-name": "nosuch",
               "text": "qv_no_such_program_here --version"}
d["failing"] = {"action": "shell", "output": "error list", "public-name": "failing",
                "text": "echo checked 3 files; echo \"broken.conf: bad value\" >&2; exit 3"}
'
f="$T/files/notes.php"
printf '<?php\n' > "$f"
qv_start "$f"
wait_window 'notes\.php'
ROW_X=110 ROW_Y=142 ROW_W=400 ROW_H=14
before=$(screenshot before)
[ "$(dark_pixels "$before" $ROW_X $ROW_Y $ROW_W $ROW_H)" -lt 20 ] || fail "the place of the error row is not empty before"
pane_text_ink() { local shot; shot=$(screenshot "$1"); dark_pixels "$shot" $ROW_X $ROW_Y $ROW_W 60; }
# pane_shows NAME: looks at the error pane (photographed as NAME) until it shows text, 50 times at
# the most; its ink is left in `ink`.
pane_shows() {
  local i
  ink=0
  for i in $(seq 1 50); do ink=$(pane_text_ink "$1"); [ "$ink" -gt 300 ] && return 0; sleep 0.2; done
  return 1
}

key ctrl+End
type_text '[nosuch]'
key Tab
pane_shows nosuch || fail "a command that is not found showed nothing in the error pane ($ink)"
qv_expect_alive "after a command that is not found"

key ctrl+End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
type_text '[failing]'
key Tab
pane_shows failing || fail "the failed command's output, errors and status were not listed ($ink)"
qv_expect_alive "after a command that failed"
# The command's line is left in the text, which is otherwise as it was.
stamp=$(file_stamp "$f")
key ctrl+s
wait_file_changed "$f" "$stamp"
printf '<?php\n[failing]' > "$T/expected"
expect_bytes "$f" "$T/expected"
qv_quit
