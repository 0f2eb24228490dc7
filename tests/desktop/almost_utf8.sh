#!/usr/bin/env bash
# A real PHP file of UTF-8 with one Latin-1 byte in it opens as UTF-8: its accented words and
# dashes read as they should, the user is told once, in a bar above the text inside the window
# (no dialog comes before or with the window), that a byte is not UTF-8 and is kept, and a save
# after typing writes the original bytes, that byte included, plus what was typed.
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
wait_window 'normalizer\.php'
_qv_no_dialog || fail "a dialog came with the window (windows: $(window_titles))"
key ctrl+Home
told() { shot=$(screenshot opened) && bar=$(notice_bar "$shot"); }
wait_until 10 told || fail "no notice bar above the text (see $shot)"
read -r top height <<<"$bar"
# The notice's words are in the bar, and the text's first line shows below it.
[ "$(dark_pixels "$shot" 30 $((top + 5)) 500 16)" -gt 60 ] || fail "the notice bar holds no text (see $shot)"
[ "$(dark_pixels "$shot" 30 $((top + height + 2)) 200 16)" -gt 10 ] || fail "no text below the notice bar (see $shot)"
_qv_no_dialog || fail "a dialog shows over the window"
# Its button at the right end hides it, and the text takes its place.
click $(($(xwininfo -id "$QV_WINDOW" | awk '/Width:/ {print $2}') - 14)) $((top + height / 2))
gone() { shot=$(screenshot hidden) && ! notice_bar "$shot" >/dev/null; }
wait_until 10 gone || fail "the notice bar is still there after its button was clicked (see $shot)"
[ "$(dark_pixels "$shot" 30 $((top + 2)) 200 16)" -gt 10 ] || fail "the text did not move up into the bar's place (see $shot)"
key ctrl+End
type_text x
key ctrl+s
wait_file_changed "$F/normalizer.php" "$stamp"
qv_expect_alive "after saving"
expect_bytes "$F/normalizer.php" "$T/expected"
qv_quit
