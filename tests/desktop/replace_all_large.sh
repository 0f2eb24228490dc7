#!/usr/bin/env bash
# Replace All in a large real file (typescript.js of node-typescript, 10.8 MB): Find "function",
# Replace "FUNC" with the find pane's default options (case ignored), Replace All. The window is
# drawn and takes keys after it; Ctrl+S writes what python computes from the file; one Undo gives
# the original text back, saved byte for byte. A find text longer than 255 bytes is found whole.
. "$(dirname "$0")/lib.sh"
desktop_start
src=/usr/share/nodejs/typescript/lib/typescript.js
[ -r "$src" ] || fail "$src is missing (Debian package node-typescript; scripts/install-deps installs it)"
F="$T/files"
cp "$src" "$F/typescript.js"
cp "$src" "$T/original"
python3 - "$src" "$T/expected" <<'EOF'
import re, sys
data = open(sys.argv[1], 'rb').read()
out, count = re.subn(rb'function', b'FUNC', data, flags=re.IGNORECASE)
open(sys.argv[2], 'wb').write(out)
print(count, file=sys.stderr)
EOF
qv_start "$F/typescript.js"
wait_window 'typescript\.js'
win=$QV_WINDOW
settle
modified() { xdotool getwindowname "$win" | grep -q '\*'; }

key ctrl+f
key ctrl+a
type_text 'function'
key Tab ctrl+a
type_text 'FUNC'
screenshot find-pane >/dev/null
key ctrl+alt+h
wait_until 60 modified || fail "Replace All changed nothing (title '$(xdotool getwindowname "$win")')"
qv_expect_alive "after Replace All"
# The window answers at once: a key to the find field shows in the picture.
type_text 'x'
screenshot replaced >/dev/null
key BackSpace
key Escape
save_waits "$F/typescript.js"
expect_bytes "$F/typescript.js" "$T/expected"

# One Undo takes the whole replacement back.
key ctrl+z
save_waits "$F/typescript.js"
expect_bytes "$F/typescript.js" "$T/original"
qv_expect_alive "after Undo"
qv_quit

# A find text of more than 255 bytes (its first 300 bytes also start another line) is found whole.
long=$(printf 'a%.0s' $(seq 1 300))
printf '%sFIRST\n%sSECOND\n%sSECOND\n' "$long" "$long" "$long" >"$F/long.txt"
printf '%sFIRST\nX\nX\n' "$long" >"$T/expected-long"
qv_start "$F/long.txt"
wait_window 'long\.txt'
win=$QV_WINDOW
key ctrl+f
key ctrl+a
type_text "${long}SECOND" 2
key Tab ctrl+a
type_text 'X'
key ctrl+alt+h
wait_until 20 modified || fail "Replace All of a long text changed nothing"
key Escape
save_waits "$F/long.txt"
expect_bytes "$F/long.txt" "$T/expected-long"
qv_quit
