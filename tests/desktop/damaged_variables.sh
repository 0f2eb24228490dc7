#!/usr/bin/env bash
# A damaged variables file of the user's (cut short by a full disk) does not hide the application's
# variables: once the window is there a message names the file, a macro's $AUTHOR expands to the
# application's value, and the damaged file is left byte for byte as it was.
. "$(dirname "$0")/lib.sh"
desktop_start
user_macros "d['sig'] = {'action': 'macro', 'output': 'default', 'public-name': 'Sig', 'text': 'by \$AUTHOR'}"
lib="$T/data/Quorvel/Code Sense"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict>\n\t<key>AUTHOR</key>\n\t<str' \
  > "$lib/variables.plist"
cp "$lib/variables.plist" "$T/damaged"
f="$T/files/notes.php"
printf '<?php\n' > "$f"
qv_start "$f"
# The message comes once the window is there, in front of it.
wait_dialog
shot=$(screenshot told)
xdotool search --onlyvisible --name 'notes\.php' >/dev/null || fail "the message came with no window (see $shot)"
key Return
wait_dialog_closed
wait_window 'notes\.php'
key ctrl+End
type_text '[sig]'
key Tab
save_waits "$f"
printf '<?php\nby Your Name' > "$T/expected"
expect_bytes "$f" "$T/expected"
qv_quit
expect_bytes "$lib/variables.plist" "$T/damaged"
