#!/usr/bin/env bash
# A real PHP file of UTF-8 with one Latin-1 byte in it opens as UTF-8: its accented words and
# dashes read as they should, the user is told once that a byte is not UTF-8 and is kept, and a
# save after typing writes the original bytes, that byte included, plus what was typed.
. "$(dirname "$0")/lib.sh"
desktop_start
F="$T/files"
src=/usr/share/php/GuzzleHttp/Psr7/UriNormalizer.php
[ -f "$src" ] || fail "$src is missing (package php-guzzlehttp-psr7)"
# One stray byte: an e acute written by an 8-bit editor into a comment of the UTF-8 file.
sed '32s/$/ (caf\xe9)/' "$src" > "$F/normalizer.php"
cmp -s "$src" "$F/normalizer.php" && fail "the stray byte was not put in"
cp "$F/normalizer.php" "$T/expected"
printf 'x' >> "$T/expected"
touch -d '2001-01-01 00:00' "$F/normalizer.php"
stamp=$(file_stamp "$F/normalizer.php")
qv_start "$F/normalizer.php"
# The notice names the file; answered, the text is there to type in.
answer_dialog Return
wait_window 'normalizer\.php'
key ctrl+Home
screenshot opened >/dev/null
key ctrl+End
type_text x
key ctrl+s
wait_file_changed "$F/normalizer.php" "$stamp"
qv_expect_alive "after saving"
expect_bytes "$F/normalizer.php" "$T/expected"
qv_quit
