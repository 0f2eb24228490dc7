#!/usr/bin/env bash
. "$(dirname "$0")/lib.sh"
desktop_start
printf '<?php\necho htmlspecialchars($a);\n$special = 1;\n' > "$T/files/f.php"
qv_start "$T/files/f.php"
wait_window 'f\.php'
key ctrl+f
sleep 1
type_text 'special'
key Return
screenshot after-return
type_text 'zzz'
screenshot after-zzz
key ctrl+g
type_text 'q'
screenshot after-g
key Escape
screenshot after-esc
type_text 'X'
screenshot after-x
key ctrl+s
sleep 1
cat "$T/files/f.php"
