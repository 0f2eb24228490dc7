#!/usr/bin/env bash
# A macro's shell command that takes its time does not freeze the window: a sheet says that it runs
# and keeps the keys from the text, Escape stops the command (its process ends), and the text is as
# it was; a quick command still delivers its output.
. "$(dirname "$0")/lib.sh"
desktop_start
user_macros "
d['slow'] = {'action': 'shell', 'output': 'default', 'public-name': 'Slow',
             'text': 'sleep 13.25; echo late'}
d['quick'] = {'action': 'shell', 'output': 'default', 'public-name': 'Quick', 'text': 'echo soon'}
"
f="$T/files/notes.php"
printf '<?php\n' > "$f"
qv_start "$f"
wait_window 'notes\.php'
editor=$QV_WINDOW

key ctrl+End
type_text '[slow]'
key Tab
wait_dialog
pgrep -f 'sleep 13[.]25' >/dev/null || fail "the command is not running while its sheet shows"
screenshot running >/dev/null
# Keys typed meanwhile do not reach the text.
type_text 'zz'
key Escape
wait_no_dialog
wait_until 5 bash -c "! pgrep -f 'sleep 13[.]25' >/dev/null" || fail "Escape left the command running"
qv_expect_alive "after stopping the command"
QV_WINDOW=$editor
focus_window "$editor"
key ctrl+End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
type_text '[quick]'
key Tab
stamp=$(file_stamp "$f")
key ctrl+s
wait_file_changed "$f" "$stamp"
printf '<?php\nsoon\n' > "$T/expected"
expect_bytes "$f" "$T/expected"
qv_quit
