#!/usr/bin/env bash
# Keys typed at once after Ctrl+S in a large real file (typescript.js of node-typescript, 10.8 MB)
# go into the text, none lost while the save and what follows it run: the file saved again holds
# every key typed, in order, after the original bytes.
. "$(dirname "$0")/lib.sh"
desktop_start
src=/usr/share/nodejs/typescript/lib/typescript.js
[ -r "$src" ] || fail "$src is missing (Debian package node-typescript; scripts/install-deps installs it)"
F="$T/files"
cp "$src" "$F/typescript.js"
qv_start "$F/typescript.js"
wait_window 'typescript\.js'
win=$QV_WINDOW
settle
key ctrl+End
type_text '//one'
stamp=$(file_stamp "$F/typescript.js")
# Ctrl+S and the next keys without a pause between them.
xdotool key --delay 20 ctrl+s slash slash t w o
wait_file_changed "$F/typescript.js" "$stamp"
wait_until 30 bash -c "xdotool getwindowname $win | grep -q '\\*'" || fail "the keys after the save did not reach the text"
save_waits "$F/typescript.js"
{ cat "$src"; printf '//one//two'; } >"$T/expected"
expect_bytes "$F/typescript.js" "$T/expected"
qv_expect_alive "at the end"
qv_quit
