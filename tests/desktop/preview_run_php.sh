#!/usr/bin/env bash
# Run > Run & Preview of a PHP script runs the real /usr/bin/php and shows its output page in the
# script's place, from memory at the script's address; a second run after an edit shows the new
# output in the same preview. Nothing is written beside the script (a link planted where earlier
# versions wrote their page is not followed), and a Perl script's run and syntax check leave the
# folder as they found it too.
. "$(dirname "$0")/lib.sh"
QV_TEST=preview-run-php
desktop_start
[ -x /usr/bin/php ] || { echo "SKIP: no /usr/bin/php"; exit 0; }
f="$T/files/script.php"
cat >"$f" <<'PHP'
<?php
$n = 6 * 7;
echo "<html><head><title>Answer $n</title></head><body style='background:#fff'>";
echo "<h1>The answer is $n</h1><p>" . strtoupper("computed by php") . "</p></body></html>";
PHP
echo "precious" >"$T/precious.txt"
ln -s "$T/precious.txt" "$T/files/~script.php.html"
cat >"$T/files/hello.pl" <<'PERL'
print "<p>hello from perl</p>\n";
PERL
listing() { (cd "$T/files" && ls -A | tr '\n' ' '); }
before=$(listing)
qv_start "$f"
wait_window '^script\.php$'
editor=$QV_WINDOW
menu_pick 4 3 menu
wait_window '^Answer 42$'
[ "$(cat "$T/precious.txt")" = precious ] || fail "the run wrote through the planted link"
[ "$(listing)" = "$before" ] || fail "the run wrote beside the script: $(listing)"
drawn() { [ "$(dark_pixels "$(screenshot output)" 5 145 400 80)" -gt 300 ]; }
wait_until "$QV_WAIT" drawn || fail "the page area shows no output"
qv_expect_alive "after the run"

# Back to the script, change it, run again: the page follows.
menu_pick 5 5
wait_window '^script\.php$'
key ctrl+Home Down End
key BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
type_text '7 * 6 + 1;'
menu_pick 4 3
wait_window '^Answer 43$'
sleep 0.5
screenshot second-run >/dev/null
qv_expect_alive "after the second run"
[ "$(cat "$T/precious.txt")" = precious ] || fail "the second run wrote through the planted link"
key ctrl+s
after_save="$before"
wait_until "$QV_WAIT" grep -q '7 \* 6 + 1' "$f" || fail "the save did not write the script"
[ "$(listing)" = "$after_save" ] || fail "the second run left files beside the script: $(listing)"
qv_kill

# A Perl script: Run, then Check Syntax; the folder is as it was.
qv_start "$T/files/hello.pl"
wait_window '^hello\.pl$'
perl_done() { ! pgrep -x perl >/dev/null; }
key ctrl+r
wait_until "$QV_WAIT" perl_done || fail "the Perl run did not end"
perl_drawn() { [ "$(dark_pixels "$(screenshot perl-run)" 5 145 300 60)" -gt 100 ]; }
wait_until "$QV_WAIT" perl_drawn || fail "the Perl run's page does not show"
key ctrl+shift+k
wait_until "$QV_WAIT" perl_done || fail "the syntax check did not end"
settle
qv_expect_alive "after the Perl run and check"
[ "$(listing)" = "$before" ] || fail "the Perl run or check wrote beside the script: $(listing)"
qv_kill
