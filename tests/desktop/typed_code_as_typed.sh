#!/usr/bin/env bash
# Code typed by hand into a new tab comes out as typed, apart from the indentation the editor adds:
# the "php" typed after the "<?" expansion is not doubled, a "}" or closing tag typed on a line of its
# own takes the place of the one the editor put below and goes back to its opener's indentation.
# One case a language: typed line by line (each followed by Return), saved with Save As, compared
# byte for byte, and checked by the language's own checker where there is one.
. "$(dirname "$0")/lib.sh"
desktop_start
F="$T/files"

# name | lines typed, separated by "\n" | the file expected (printf format) | checker
cases=(
  'typed.php|<?php\nfunction greet_user($name, $greeting) {\nreturn $greeting . ", " . $name;\n}\necho greet_user("Ann", '"'Hi'"');|<?php\nfunction greet_user($name, $greeting) {\n\treturn $greeting . ", " . $name;\n}\necho greet_user("Ann", '"'Hi'"');\n|php -l'
  'typed.js|function f(a) {\nif (a > 1) {\nreturn [a, "x"];\n}\nreturn null;\n}|function f(a) {\n\tif (a > 1) {\n\t\treturn [a, "x"];\n\t}\n\treturn null;\n}\n|node --check'
  'typed.css|a {\ncolor: red;\n}|a {\n\tcolor: red;\n}\n|'
  'typed.pl|sub f {\nmy ($x) = @_;\nreturn $x;\n}\nprint f(1);|sub f {\n\tmy ($x) = @_;\n\treturn $x;\n}\nprint f(1);\n|perl -c'
  'typed.html|<div class="box">\n<p>Hi</p>\n</div>|<div class="box">\n\t<p>Hi</p>\n</div>\n|'
)

qv_start
wait_window '.'
for c in "${cases[@]}"; do
  IFS='|' read -r name typed expected checker <<<"$c"
  key ctrl+t
  wait_until "$QV_WAIT" bash -c "xdotool getactivewindow getwindowname | grep -q 'Untitled'" ||
    fail "Ctrl+T gave no new tab (windows: $(window_titles))"
  win=$(xdotool getactivewindow)
  while IFS= read -r line; do
    type_text "$line"
    key Return
  done < <(printf '%b\n' "${typed//\\n/$'\n'}" | sed 's/\\t/\t/g')
  screenshot "${name/./-}" >/dev/null
  key shift+ctrl+s
  save_file 'Save' "$F/$name"
  wait_until "$QV_WAIT" test -s "$F/$name" || fail "Save As wrote no $name"
  sleep 0.3
  printf "${expected//%/%%}" > "$T/expected"
  expect_bytes "$F/$name" "$T/expected"
  if [ -n "$checker" ] && command -v "${checker%% *}" >/dev/null; then
    $checker "$F/$name" >"$T/check.log" 2>&1 || fail "$checker $name fails: $(cat "$T/check.log")"
  fi
  QV_WINDOW=$win
  focus_window "$win"
  qv_expect_alive "after $name"
done
qv_quit
