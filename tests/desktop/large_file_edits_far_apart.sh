#!/usr/bin/env bash
# A 12 MB file of packaged PHP (Debian's /usr/share/php, whole files one after the other) edited at
# its start, in its middle and at its end: each edit lands where it was typed and nowhere else,
# Ctrl+S writes exactly the three edits, and three Undos give the original bytes back. The text's
# line, piece and style-run starts are held in 64 K stretches: these edits are thousands of lines
# and hundreds of stretches apart.
. "$(dirname "$0")/lib.sh"
desktop_start
F="$T/files"
# The file, and a text found once only (case ignored, as the find pane looks) near its middle.
python3 - "$F/large.php" "$T/middle" <<'EOF' || fail "no packaged PHP to make the file of (scripts/install-deps installs php-* packages)"
import os, re, sys
out, middle = sys.argv[1], sys.argv[2]
parts, size = [], 0
for root, dirs, files in os.walk('/usr/share/php'):
    dirs.sort()
    for name in sorted(files):
        if not name.endswith('.php'):
            continue
        try:
            data = open(os.path.join(root, name), 'rb').read()
            data.decode('utf-8')
        except (OSError, UnicodeDecodeError):
            continue
        if b'\r' in data:
            continue
        if not data.endswith(b'\n'):
            data += b'\n'
        parts.append(data)
        size += len(data)
        if size >= 12 << 20:
            break
    if size >= 12 << 20:
        break
if size < 4 << 20:
    sys.exit(1)
text = b''.join(parts)
open(out, 'wb').write(text)
lower = text.lower()
at = len(text) // 2
for line in text[at:].split(b'\n')[1:]:
    s = line.strip()[:20]
    if len(s) == 20 and re.fullmatch(rb'[A-Za-z0-9_ $>;=,.-]+', s) and lower.count(s.lower()) == 1:
        open(middle, 'wb').write(s)
        break
else:
    sys.exit(1)
EOF
cp "$F/large.php" "$T/original"
middle=$(cat "$T/middle")
python3 - "$T/original" "$middle" "$T/expected" <<'EOF'
import sys
text, middle = open(sys.argv[1], 'rb').read(), sys.argv[2].encode()
open(sys.argv[3], 'wb').write(b'// START_EDIT\n' + text.replace(middle, b'MIDDLE_EDIT') + b'// END_EDIT')
EOF
note "$(wc -c <"$F/large.php") bytes; the middle edit replaces '$middle'"

qv_start "$F/large.php"
wait_window 'large\.php'
win=$QV_WINDOW
modified() { xdotool getwindowname "$win" | grep -q '\*'; }

key ctrl+End
type_text '// END_EDIT'
wait_until 20 modified || fail "typing at the end changed nothing (title '$(xdotool getwindowname "$win")')"
screenshot end-edit >/dev/null
key ctrl+Home
key Return Up
type_text '// START_EDIT'
screenshot start-edit >/dev/null
key ctrl+f
key ctrl+a
type_text "$middle"
key Return
key Escape
type_text 'MIDDLE_EDIT'
screenshot middle-edit >/dev/null
qv_expect_alive "after the three edits"
save_waits "$F/large.php"
expect_bytes "$F/large.php" "$T/expected"

# Each Undo takes one edit back, the last one first.
key ctrl+z ctrl+z ctrl+z ctrl+z ctrl+z ctrl+z
save_waits "$F/large.php"
expect_bytes "$F/large.php" "$T/original"
screenshot undone >/dev/null
qv_expect_alive "after Undo"
qv_quit
