#!/usr/bin/env bash
# A real Perl module whose subs follow "//" (defined-or) and "m,...,"-style code: the
# "< functions >" pop-up lists the subs after them, and choosing the last one selects the
# line that declares it, so a character typed then replaces that line on disk.
. "$(dirname "$0")/lib.sh"
desktop_start
source_file=/usr/share/perl5/Mojolicious/Types.pm
[ -r "$source_file" ] || { note "libmojolicious-perl is not installed"; exit 0; }
f="$T/files/Types.pm"
cp "$source_file" "$f"
qv_start "$f"
wait_window 'Types\.pm'
settle
screenshot opened >/dev/null

functions_popup 60 100
# The last in the list is "type", the sub after the lines that use "//".
key End Return
qv_expect_alive "after choosing a function"
stamp=$(file_stamp "$f")
type_text X
key ctrl+s
wait_file_changed "$f" "$stamp"
sed 's/^sub type {$/X/' "$source_file" | sed '/^X$/{N;s/^X\n/X/}' >"$T/expected"
expect_bytes "$f" "$T/expected"
qv_quit
