#!/usr/bin/env bash
# The toolbar's search field looks for its whole text, however long: with a 300-byte text whose first
# 255 bytes also stand on line 2, Return finds line 200, the only line holding all of it, and shows it
# selected in the middle of the text (a cut text would stop at line 2, at the top).
. "$(dirname "$0")/lib.sh"
desktop_start
long=$(printf 'a%.0s' $(seq 1 299))
{
  echo "// start"
  echo "${long}a"
  for i in $(seq 3 199); do echo "// line $i"; done
  echo "${long}Z"
  for i in $(seq 201 400); do echo "// line $i"; done
} >"$T/files/long.js"
qv_start "$T/files/long.js"
wait_window 'long\.js'
key ctrl+Home
click 898 46
type_text "${long}Z" 5
key Return
selection_centred found
qv_expect_alive "after the search"
qv_quit
