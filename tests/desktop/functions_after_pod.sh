#!/usr/bin/env bash
# A real Perl module whose subs stand between blocks of documentation (prose with "sub", quotes,
# "$x", numbers and lines that begin like "=cut"): the "< functions >" pop-up lists every sub by
# name, the last one of the file ("_collapse", after the last block) third, and choosing it selects
# the line that declares it, so a character typed then replaces that line on disk. The screenshots
# show the documentation in the comment colour and the code after it in the code's.
. "$(dirname "$0")/lib.sh"
desktop_start
source_file=/usr/lib/x86_64-linux-gnu/perl/5.36.0/File/Spec/Unix.pm
[ -r "$source_file" ] || source_file=$(find /usr/lib/x86_64-linux-gnu/perl* -path '*File/Spec/Unix.pm' 2>/dev/null | head -n1)
[ -r "$source_file" ] || fail "no File/Spec/Unix.pm of the Perl library (libperl5.36)"
f="$T/files/Unix.pm"
cp "$source_file" "$f"
last_sub=$(grep -o '^sub [A-Za-z_0-9]*' "$f" | tail -n1 | cut -c5-)
[ "$last_sub" = _collapse ] || fail "the module's last sub is $last_sub, not _collapse: another version"
qv_start "$f"
wait_window 'Unix\.pm'
settle
screenshot opened >/dev/null

# 23 subs and constants: a list far taller than a few rows.
functions_popup 300 400
# By name: _cache_tmpdir, _cached_tmpdir, _collapse, ...
key Home Down Down Return
qv_expect_alive "after choosing a function"
settle
screenshot chosen >/dev/null
stamp=$(file_stamp "$f")
type_text X
key ctrl+s
wait_file_changed "$f" "$stamp"
# The declaring line of the last sub (and its line break), and only it, became the typed character.
awk -v name="$last_sub" '!done && $0 ~ "^sub " name " *[{]?$" { done = 1; x = 1; next }
  x { print "X" $0; x = 0; next } { print }' "$source_file" >"$T/expected"
if ! cmp -s "$f" "$T/expected"; then
  diff "$T/expected" "$f" | head -n 8 >&2
  fail "the file on disk is not the module with the line of sub $last_sub replaced"
fi
qv_quit
