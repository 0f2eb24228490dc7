#!/usr/bin/env bash
# "<" typed in code goes in alone (a comparison, a shift, a here-document), and is paired with ">"
# only where a tag is typed: HTML, XML and the HTML part of a PHP file. A new tab (Ctrl+T) is an
# untitled HTML document whatever tab was in front, from the start: "<" typed in it starts a tag.
. "$(dirname "$0")/lib.sh"
desktop_start
F="$T/files"

# file | its text before | the line typed at its end | the file expected after (printf format)
cases=(
  'cmp.php|<?php\n|if ($a < $b) { echo $a <=> $b; }|<?php\nif ($a < $b) { echo $a <=> $b; }'
  'cmp.pl|# cmp\n|print 1 if $a < $b;|# cmp\nprint 1 if $a < $b;'
  'cmp.rb|# cmp\n|puts 1 if a < b|# cmp\nputs 1 if a < b'
  'cmp.js|// cmp\n|if (a < b) { x = 1 << 2; }|// cmp\nif (a < b) { x = 1 << 2; }'
  'page.html|<!-- page -->\n|<b|<!-- page -->\n<b>'
  'page.php|<!-- page -->\n|<b|<!-- page -->\n<b>'
)
# A new tab: HTML from the start, where "<" starts a tag. Its mode menu says so before the first key
# as after it (the label at the right of the editor's bar is drawn the same).
mode_label() {
  local w
  eval "$(xdotool getwindowgeometry --shell "$QV_WINDOW")"
  w=$WIDTH
  convert "$1" -crop "$(_qv_region "$1" $((w - 120)) 108 110 30)" +repage "$2"
}
new_tab_is_html() {
  local main=$QV_WINDOW
  key ctrl+t
  wait_until "$QV_WAIT" bash -c "xdotool getwindowname $main | grep -q 'Untitled'" || fail "Ctrl+T gave no new tab"
  settle
  mode_label "$(screenshot "new-after-${1/./-}")" "$T/label-new.png"
  type_text '<p'
  mode_label "$(screenshot "typed-after-${1/./-}")" "$T/label-typed.png"
  [ "$(compare -metric AE "$T/label-new.png" "$T/label-typed.png" null: 2>&1)" = 0 ] ||
    fail "the new tab after $1 showed another mode before the first key than after it"
  key shift+ctrl+s
  save_file 'Save' "$F/new-$1.html"
  wait_until "$QV_WAIT" test -s "$F/new-$1.html" || fail "Save As wrote nothing"
  sleep 0.3
  printf '<p>' > "$T/expected"
  expect_bytes "$F/new-$1.html" "$T/expected"
}

for c in "${cases[@]}"; do
  IFS='|' read -r name before typed expected <<<"$c"
  printf "$before" > "$F/$name"
  fresh_settings
  qv_start "$F/$name"
  wait_window "^${name//./\\.}\$"
  stamp=$(file_stamp "$F/$name")
  key ctrl+End
  type_text "$typed"
  screenshot "${name/./-}" >/dev/null
  key ctrl+s
  wait_file_changed "$F/$name" "$stamp"
  printf "$expected" > "$T/expected"
  expect_bytes "$F/$name" "$T/expected"
  qv_expect_alive "after $name"
  # A new tab in front of a Perl tab, and of a PHP tab with the insertion point in its code.
  case $name in cmp.pl | cmp.php) new_tab_is_html "$name" ;; esac
  qv_quit
done
