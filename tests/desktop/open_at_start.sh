#!/usr/bin/env bash
# A file opens at its start, however it is opened: the caret before its first character and its
# first lines in view, so the first key typed lands on line 1 (from the command line, and through
# File > Open with a file already open).
. "$(dirname "$0")/lib.sh"
desktop_start
F="$T/files"
# Real PHP of 3,000 lines (of one package, so that other PHP packages installed change nothing).
find /usr/share/php/GuzzleHttp -name '*.php' | LC_ALL=C sort | xargs cat | head -n 3000 > "$F/long.php"
[ "$(wc -l < "$F/long.php")" -eq 3000 ] || fail "no 3,000 lines of PHP under /usr/share/php/GuzzleHttp (php-guzzlehttp-psr7)"
head -n 3000 "$F/long.php" | sed 's/^/    /' > "$F/other.php"
for name in long.php other.php; do { printf x; cat "$F/$name"; } > "$T/$name.expected"; done
stamp=$(file_stamp "$F/long.php")
qv_start "$F/long.php"
wait_window 'long\.php'
shot=$(screenshot command-line)
type_text x
key ctrl+s
wait_file_changed "$F/long.php" "$stamp"
expect_bytes "$F/long.php" "$T/long.php.expected"
# The first line shows at the top of the text: its row, just below the navigation bar, holds ink
# where "<?php" starts and none after its five characters.
window_origin
[ "$(dark_pixels "$shot" 35 143 40 14)" -gt 10 ] && [ "$(dark_pixels "$shot" 85 143 200 14)" -eq 0 ] || fail "the first lines are not in view when opened (see $shot)"

stamp=$(file_stamp "$F/other.php")
key ctrl+o
choose_file 'Open' "$F/other.php"
wait_window 'other\.php'
screenshot file-open >/dev/null
type_text x
key ctrl+s
wait_file_changed "$F/other.php" "$stamp"
expect_bytes "$F/other.php" "$T/other.php.expected"
qv_expect_alive "after saving"
qv_quit
