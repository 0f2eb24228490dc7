#!/usr/bin/env bash
# A file that is open already is brought to the front in its own tab, however it is opened again
# (a second launch, File > Open, the session of the last run with the same file named at start),
# so two saves never race each other; a project whose window is open brings that window forward.
. "$(dirname "$0")/lib.sh"
desktop_start
cp /usr/share/php/GuzzleHttp/Psr7/Header.php "$T/files/Header.php"
cp /usr/share/php/GuzzleHttp/Psr7/Query.php "$T/files/Query.php"
cp "$T/files/Header.php" "$T/header-before"

second_launch() {
  "$QV_EXE" "$@" >>"$T/qv2.log" 2>&1 &
  local pid=$!
  wait_until "$QV_WAIT" bash -c "! kill -0 $pid 2>/dev/null" || fail "the second launch did not end"
  wait "$pid" 2>/dev/null
}

qv_start "$T/files/Header.php" "$T/files/Query.php"
wait_window '^Query\.php'
editor=$QV_WINDOW
# A second launch naming the open file: its tab comes to the front, no new tab or window.
second_launch "$T/files/Header.php"
wait_window '^Header\.php'
[ "$QV_WINDOW" = "$editor" ] || fail "the second launch opened another window"
screenshot second-launch >/dev/null
# File > Open of the other open file brings its tab forward.
key ctrl+o
choose_file '^Open' "$T/files/Query.php"
wait_window '^Query\.php'
[ "$QV_WINDOW" = "$editor" ] || fail "File > Open opened another window"
# Both documents are edited and saved, one after the other: no question about another program.
key ctrl+Home
type_text '// q'
key ctrl+s
wait_until "$QV_WAIT" grep -q '^// q<?php' "$T/files/Query.php" || fail "Query.php was not saved"
second_launch "$T/files/Header.php"
wait_window '^Header\.php'
key ctrl+Home
type_text '// h'
key ctrl+s
wait_until "$QV_WAIT" grep -q '^// h<?php' "$T/files/Header.php" || fail "Header.php was not saved"
_qv_no_dialog || fail "a save asked a question (a second tab of the file?)"
{ printf '// h'; cat "$T/header-before"; } > "$T/header-expected"
expect_bytes "$T/files/Header.php" "$T/header-expected"
# Two Ctrl+W close the two tabs and so the program: no third tab held a copy.
key ctrl+w
wait_window '^Query\.php'
key ctrl+w
wait_until "$QV_WAIT" bash -c "! kill -0 $QV_PID 2>/dev/null" || fail "a tab was left after closing both files (windows: $(window_titles))"
QV_PID=""

# The session of the last run (Query.php) and the same file named at start: one tab.
qv_start "$T/files/Query.php"
wait_window '^Query\.php'
editor=$QV_WINDOW
key ctrl+w
wait_until "$QV_WAIT" bash -c "! kill -0 $QV_PID 2>/dev/null" || fail "the session and the command line gave two tabs (windows: $(window_titles))"
QV_PID=""

# A project: opened again while its window is open, the window comes forward, no second one.
fresh_settings
new_project "$T/files" Site
project=$QV_WINDOW
second_launch "$T/files/Header.php"
wait_window '^Header\.php'
second_launch "$T/files/Site.qvproj"
wait_window '^Site\.qvproj$'
[ "$QV_WINDOW" = "$project" ] || fail "the project opened in a second window"
n=$(xdotool search --onlyvisible --name '^Site\.qvproj$' 2>/dev/null | wc -l)
[ "$n" = 1 ] || fail "$n windows show the project"
screenshot project-forward >/dev/null
qv_expect_alive "after opening the project again"
